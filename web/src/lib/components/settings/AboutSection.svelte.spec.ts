import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setPageBridge } from '$lib/ipc';
import { loadLocale } from '$lib/i18n';
import { fakeBridge } from '$lib/testing/fake-bridge';
import {
  lastCheckOutcome,
  resetUpdaterState,
  updateAvailable,
  updaterEnabled,
  type UpdateCheckOutcome,
  type UpdateCheckResponse
} from '$lib/updater';
import AboutSection from './AboutSection.svelte';

const noUpdate: UpdateCheckResponse = {
  available: false,
  currentVersion: '1.0.3',
  latestVersion: null,
  downloadUrl: null,
  releaseNotes: null,
  error: null
};

let bridge: ReturnType<typeof fakeBridge>;

beforeEach(async () => {
  resetUpdaterState();
  bridge = fakeBridge();
  bridge.answers.get_platform_flags = async () => ({ isLinux: true });
  await loadLocale('en-US');
});

afterEach(() => {
  cleanup();
  setPageBridge(null);
  vi.restoreAllMocks();
});

function show() {
  render(AboutSection, { appVersion: '1.0.3', isLinuxPlatform: true });
}

// A call that answers only when the test says so.
function held<T>() {
  let answer: (value: T) => void = () => {};
  const promise = new Promise<T>((resolve) => (answer = resolve));
  return { promise, answer };
}

describe('About section updates card', () => {
  it.each<[string, boolean, { available: boolean; version?: string }, UpdateCheckOutcome, string, string | null]>([
    ['a store-managed copy', false, { available: false }, 'none', 'Updates come from your store', null],
    ['a known update', true, { available: true, version: '1.0.4' }, 'answered', 'Version 1.0.4 is ready to install', 'Install now'],
    ['a known update after a failed check', true, { available: true, version: '1.0.4' }, 'failed', 'Version 1.0.4 is ready to install', 'Install now'],
    ['no check yet', true, { available: false }, 'none', 'Updates not checked yet', 'Check for updates'],
    ['a check that found nothing', true, { available: false }, 'answered', 'Halcyra is up to date', 'Check for updates'],
    ['a check that failed', true, { available: false }, 'failed', "Couldn't check for updates", 'Try again']
  ])('%s', (_name, enabled, known, outcome, text, button) => {
    updaterEnabled.set(enabled);
    updateAvailable.set(known);
    lastCheckOutcome.set(outcome);
    show();
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByText('Version 1.0.3')).toBeTruthy();
    for (const label of ['Install now', 'Check for updates', 'Try again']) {
      expect(screen.queryByRole('button', { name: label }) !== null).toBe(label === button);
    }
    // Only an answered check says there is nothing newer.
    expect(screen.queryByText('Halcyra is up to date') !== null).toBe(enabled && !known.available && outcome === 'answered');
  });

  it.each([
    ['en-US', 'Check for updates', "Couldn't check for updates", 'Try again'],
    ['es-ES', 'Buscar actualizaciones', 'No se pudo comprobar si hay actualizaciones', 'Reintentar']
  ])('in %s a check that gets no answer says so and offers to try again', async (tag, check, failed, retry) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await loadLocale(tag);
    bridge.answers.check_update_with_logging = async () => ({
      ...noUpdate,
      error: 'Update check failed: Could not resolve host: updates.halcyra.app'
    });
    show();
    await fireEvent.click(screen.getByRole('button', { name: check }));
    expect(await screen.findByText(failed)).toBeTruthy();
    expect(screen.queryByText(tag === 'en-US' ? 'Halcyra is up to date' : 'Halcyra está al día')).toBeNull();
    expect(bridge.sent('set_update_available')).toEqual([]);

    // Trying again with the network back: now it may say so.
    bridge.answers.check_update_with_logging = async () => noUpdate;
    await fireEvent.click(screen.getByRole('button', { name: retry }));
    expect(await screen.findByText(tag === 'en-US' ? 'Halcyra is up to date' : 'Halcyra está al día')).toBeTruthy();
    expect(screen.queryByText(failed)).toBeNull();
  });

  it('checks on demand, busy while the check runs, and shows what it found', async () => {
    const check = held<UpdateCheckResponse>();
    bridge.answers.check_update_with_logging = () => check.promise;
    show();
    await fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    const busy = await screen.findByRole('button', { name: 'Checking…' });
    expect((busy as HTMLButtonElement).disabled).toBe(true);

    check.answer({ ...noUpdate, available: true, latestVersion: '1.0.4' });
    expect(await screen.findByText('Version 1.0.4 is ready to install')).toBeTruthy();
    expect(bridge.sent('set_update_available')).toEqual([{ available: true, version: '1.0.4' }]);
  });

  it('installs through the native side with its progress, then relaunches', async () => {
    updateAvailable.set({ available: true, version: '1.0.4' });
    const install = held<unknown>();
    bridge.answers.download_and_install_update_with_logging = () => install.promise;
    bridge.answers['plugin:process|restart'] = () => new Promise(() => {});
    show();
    await fireEvent.click(screen.getByRole('button', { name: 'Install now' }));

    const button = (await screen.findByRole('button', { name: 'Installing…' })) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    const bar = () => screen.getByRole('progressbar').firstElementChild as HTMLElement;
    // The size is not known yet: half wide.
    expect(bar().style.width).toBe('50%');
    bridge.emit('update-progress', { status: 'downloading', downloadedBytes: 300, totalBytes: 400, percentage: 75 });
    await vi.waitFor(() => expect(bar().style.width).toBe('75%'));

    install.answer({ success: true, message: 'Update installed successfully', needsRestart: true });
    await vi.waitFor(() => expect(bridge.sent('plugin:process|restart')).toHaveLength(1));
  });

  it('a failed installation is logged, the button comes back and nothing relaunches', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    updateAvailable.set({ available: true, version: '1.0.4' });
    bridge.answers.download_and_install_update_with_logging = async () => ({
      success: false,
      message: 'Installation failed: invalid update public key: bad',
      needsRestart: false
    });
    show();
    await fireEvent.click(screen.getByRole('button', { name: 'Install now' }));
    expect(await screen.findByRole('button', { name: 'Install now' })).toBeTruthy();
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(error).toHaveBeenCalledWith('Failed to install update:', 'Installation failed: invalid update public key: bad');
    expect(bridge.sent('plugin:process|restart')).toEqual([]);
  });

  it('shows a version from the network as text, never as markup', () => {
    updateAvailable.set({ available: true, version: '<img src=x onerror=alert(1)>' });
    show();
    expect(screen.getByText('Version <img src=x onerror=alert(1)> is ready to install')).toBeTruthy();
    // Only the application picture is an image.
    expect(document.querySelectorAll('img')).toHaveLength(1);
  });
});
