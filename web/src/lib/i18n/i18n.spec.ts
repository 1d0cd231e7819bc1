import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { get } from 'svelte/store';
import type { EventMessage, PageBridge } from '$lib/ipc';
import enUS from '../../locales/en-US.json';
import esES from '../../locales/es-ES.json';
import { format, getPath, normalizeLocale, translator } from './translate';

type I18n = typeof import('./index');

// A bridge that answers "get_locale" with `stored` (or refuses it) and keeps the page's listeners.
function fakeBridge(stored: string | Error) {
  const listeners = new Map<string, (message: EventMessage<unknown>) => void>();
  let listenRefused = false;
  const bridge: PageBridge = {
    invoke: async (cmd) => {
      if (cmd !== 'get_locale') throw `Command ${cmd} not found`;
      if (stored instanceof Error) throw stored.message;
      return stored;
    },
    listen: async (event, handler) => {
      if (listenRefused) throw 'Command plugin:event|listen not allowed by ACL';
      listeners.set(event, handler);
      return async () => listeners.delete(event);
    }
  };
  return {
    bridge,
    refuseListening: () => (listenRefused = true),
    emit: (event: string, payload: unknown) => listeners.get(event)?.({ event, id: 1, payload }),
    listening: (event: string) => listeners.has(event)
  };
}

// Each test gets fresh stores, as a newly loaded page does, talking to `bridge`.
async function freshModule(bridge: PageBridge): Promise<I18n> {
  vi.resetModules();
  (await import('$lib/ipc')).setPageBridge(bridge);
  return import('./index');
}

async function settled() {
  // A switch waits for a dynamic import; let it and the store updates finish.
  await new Promise((resolve) => setTimeout(resolve, 0));
  await vi.dynamicImportSettled();
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('normalizeLocale', () => {
  test.each([
    ['es-ES', 'es-ES'],
    ['ES-es', 'es-ES'],
    ['es_MX', 'es-ES'],
    ['en-GB', 'en-US'],
    ['EN-gb', 'en-US'],
    ['fr-FR', 'en-US'],
    ['', 'en-US'],
    [undefined, 'en-US'],
    ['../../etc/passwd', 'en-US']
  ])('%s -> %s', (tag, expected) => {
    expect(normalizeLocale(tag)).toBe(expected);
  });
});

describe('format and lookup', () => {
  const text = 'Posture flash duration ({ms} ms)';
  test.each([
    [undefined, 'Posture flash duration ({ms} ms)'],
    [{ ms: 600 }, 'Posture flash duration (600 ms)'],
    [{}, 'Posture flash duration ( ms)'],
    [{ ms: null }, 'Posture flash duration ( ms)'],
    [{ ms: 0 }, 'Posture flash duration (0 ms)'],
    [{ ms: false }, 'Posture flash duration (false ms)']
  ])('params %j', (params, expected) => {
    expect(format(text, params)).toBe(expected);
  });

  test('leaves text outside placeholders alone, spaces inside braces included', () => {
    expect(format('{a}-{ a }-{b_2}', { a: 'x', b_2: 'y' })).toBe('x-{ a }-y');
  });

  test('a flat entry wins, nested objects are walked, anything else is no value', () => {
    const dictionary = { 'a.b': 'flat', a: { b: 'nested', c: { d: 'deep' } }, s: 'text' };
    expect(getPath(dictionary, 'a.b')).toBe('flat');
    expect(getPath(dictionary, 'a.c.d')).toBe('deep');
    expect(getPath(dictionary, 's.x')).toBeUndefined();
    expect(getPath(dictionary, 'a.missing')).toBeUndefined();
    expect(getPath(dictionary, 'toString')).toBeUndefined();
  });
});

describe('plural forms', () => {
  const dictionary = { 'stats.sessions': 'sessions', 'stats.sessions_one': 'session', 'stats.total': '{count} total' };

  test.each([
    ['en-US', 0, 'sessions'],
    ['en-US', 1, 'session'],
    ['en-US', 2, 'sessions'],
    ['es-ES', 1, 'session'],
    ['es-ES', 1.5, 'sessions'],
    // Spanish has a form for round millions that no dictionary gives: the key's own entry stands in.
    ['es-ES', 1000000, 'sessions']
  ] as const)('%s with a count of %d takes "%s"', (tag, count, expected) => {
    expect(translator(dictionary, tag)('stats.sessions', { count })).toBe(expected);
  });

  test("a key without plural forms, or a count that is not a number, takes the key's own entry", () => {
    const translate = translator(dictionary, 'en-US');
    expect(translate('stats.total', { count: 1 })).toBe('1 total');
    expect(translate('stats.sessions', { count: '1' })).toBe('sessions');
    expect(translate('stats.sessions')).toBe('sessions');
  });

  test.each([
    ['en-US', enUS, ['session', 'sessions']],
    ['es-ES', esES, ['sesión', 'sesiones']]
  ] as const)('the shipped %s dictionary counts sessions in its language', (tag, shipped, expected) => {
    const translate = translator(shipped, tag);
    expect([translate('stats.sessions', { count: 1 }), translate('stats.sessions', { count: 3 })]).toEqual(expected);
  });
});

describe('setupI18n', () => {
  beforeEach(() => {
    vi.stubGlobal('navigator', { language: 'es-AR' });
  });

  test.each([
    ['es-ES', 'es-ES'],
    ['ES-es', 'es-ES'],
    ['es_MX', 'es-ES'],
    ['fr-FR', 'en-US'],
    ['en-US', 'en-US']
  ])('a stored %s starts the page in %s', async (stored, expected) => {
    const fake = fakeBridge(stored);
    const i18n = await freshModule(fake.bridge);
    await i18n.setupI18n();
    expect(get(i18n.locale)).toBe(expected);
    const dictionary = expected === 'es-ES' ? esES : enUS;
    expect(get(i18n.t)('home.running')).toBe(dictionary['home.running']);
  });

  test.each([
    ['an empty stored locale', ''],
    ['a failing get_locale', new Error('no state')]
  ])("%s falls back to the browser's language", async (_, stored) => {
    const i18n = await freshModule(fakeBridge(stored).bridge);
    await i18n.setupI18n();
    expect(get(i18n.locale)).toBe('es-ES');
  });

  test('without a browser language the page is in English', async () => {
    vi.stubGlobal('navigator', undefined);
    const i18n = await freshModule(fakeBridge('').bridge);
    await i18n.setupI18n();
    expect(get(i18n.locale)).toBe('en-US');
  });

  test('shows keys until the dictionary arrives, then the texts', async () => {
    const i18n = await freshModule(fakeBridge('en-US').bridge);
    const seen: string[] = [];
    const stop = i18n.t.subscribe((translate) => seen.push(translate('home.running')));
    await i18n.setupI18n();
    stop();
    expect(seen[0]).toBe('home.running');
    expect(seen.at(-1)).toBe('Halcyra is running in the background.');
  });

  test('a missing key shows the key', async () => {
    const i18n = await freshModule(fakeBridge('es-ES').bridge);
    await i18n.setupI18n();
    expect(get(i18n.t)('settings.noSuchKey')).toBe('settings.noSuchKey');
    expect(get(i18n.t)('settings')).toBe('settings');
  });

  test('translates with placeholders from the loaded dictionary', async () => {
    const i18n = await freshModule(fakeBridge('es-ES').bridge);
    await i18n.setupI18n();
    expect(get(i18n.t)('settings.posture.flashDuration', { ms: 600 })).toBe('Duración del destello de postura (600 ms)');
  });

  test('"locale-changed" redraws the texts; an empty payload changes nothing', async () => {
    const fake = fakeBridge('en-US');
    const i18n = await freshModule(fake.bridge);
    await i18n.setupI18n();
    const shown: string[] = [];
    const stop = i18n.t.subscribe((translate) => shown.push(translate('tray.pause')));

    fake.emit('locale-changed', '');
    fake.emit('locale-changed', null);
    await settled();
    expect(get(i18n.locale)).toBe('en-US');

    fake.emit('locale-changed', 'es-ES');
    await settled();
    stop();
    expect(get(i18n.locale)).toBe('es-ES');
    expect(shown.at(-1)).toBe('Pausar');
    expect(shown).toContain('Pause');
  });

  test('a refused subscription still leaves the page translated', async () => {
    const fake = fakeBridge('es-ES');
    fake.refuseListening();
    const i18n = await freshModule(fake.bridge);
    await expect(i18n.setupI18n()).resolves.toBeUndefined();
    expect(get(i18n.t)('tray.resume')).toBe('Reanudar');
    expect(fake.listening('locale-changed')).toBe(false);
  });

  test('the document takes the page language at every switch, however it is made', async () => {
    const root = { lang: 'en' };
    vi.stubGlobal('document', { documentElement: root });
    const fake = fakeBridge('es-ES');
    const i18n = await freshModule(fake.bridge);
    await i18n.setupI18n();
    expect(root.lang).toBe('es-ES');

    fake.emit('locale-changed', 'en-US');
    await settled();
    expect(root.lang).toBe('en-US');

    // The settings page sets the tag itself before it loads the dictionary.
    i18n.locale.set('es-ES');
    expect(root.lang).toBe('es-ES');
  });

  test('loadLocale stores the normalised tag', async () => {
    const i18n = await freshModule(fakeBridge('es-ES').bridge);
    await i18n.loadLocale('EN-gb');
    expect(get(i18n.locale)).toBe('en-US');
    expect(get(i18n.t)('tray.resume')).toBe('Resume');
  });
});
