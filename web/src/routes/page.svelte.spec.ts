// The page for "/" as the shared layout sets it up: the texts follow the stored language and every
// later "locale-changed".
import { cleanup, render, screen, waitFor } from '@testing-library/svelte';
import { afterEach, expect, test } from 'vitest';
import { setPageBridge, type EventMessage } from '$lib/ipc';
import { setupI18n } from '$lib/i18n';
import Page from './+page.svelte';

afterEach(() => {
  cleanup();
  setPageBridge(null);
});

test('a language change redraws the texts of an open page', async () => {
  const handlers = new Map<string, (message: EventMessage<unknown>) => void>();
  setPageBridge({
    invoke: async (cmd) => (cmd === 'get_locale' ? 'en-US' : null),
    listen: async (event, handler) => {
      handlers.set(event, handler);
      return async () => handlers.delete(event);
    }
  });
  render(Page);
  await setupI18n();
  expect(screen.getByText('Halcyra is running in the background.')).toBeTruthy();

  handlers.get('locale-changed')?.({ event: 'locale-changed', id: 1, payload: 'es-ES' });

  await waitFor(() => expect(screen.getByText('Halcyra se está ejecutando en segundo plano.')).toBeTruthy());
  expect(screen.getByText(/Busca el icono de Halcyra/)).toBeTruthy();
  expect(screen.queryByText('Halcyra is running in the background.')).toBeNull();
});
