// The eleven page-interface scripts that the native side injects into every page, run here against a
// fake transport (window.__HALCYRA_IPC__) to check what each function sends.
import { beforeEach, describe, expect, test } from 'vitest';

const sources = import.meta.glob('../../../src/context/scripts/*.js', {
  query: '?raw',
  import: 'default',
  eager: true
}) as Record<string, string>;
const scripts = Object.keys(sources)
  .sort()
  .map((path) => sources[path]);

type Call = { cmd: string; args: Record<string, unknown> };
type Callback = { fn: (value: unknown) => void; once: boolean };

function fakeTransport(label = 'settings') {
  const calls: Call[] = [];
  const callbacks = new Map<number, Callback>();
  const replies = new Map<string, (args: Record<string, unknown>) => unknown>();
  let nextId = 1;
  return {
    calls,
    callbacks,
    replies,
    transport: {
      label,
      invoke(cmd: string, args: Record<string, unknown>) {
        calls.push({ cmd, args });
        const reply = replies.get(cmd);
        try {
          return Promise.resolve(reply ? reply(args) : null);
        } catch (error) {
          return Promise.reject(error);
        }
      },
      register_callback(fn: (value: unknown) => void, once = false) {
        const id = nextId++;
        callbacks.set(id, { fn, once });
        return id;
      },
      unregister_callback(id: number) {
        callbacks.delete(id);
      },
      run_callback(id: number, value: unknown) {
        const callback = callbacks.get(id);
        if (!callback) {
          return;
        }
        if (callback.once) {
          callbacks.delete(id);
        }
        callback.fn(value);
      }
    }
  };
}

// Runs script texts the way a page start-up script runs: with `window` as the page's global object.
function run(page: Record<string, unknown> | undefined, texts: string[]) {
  for (const text of texts) {
    new Function('window', text)(page);
  }
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Shell = any;

describe('page-interface scripts', () => {
  let fake: ReturnType<typeof fakeTransport>;
  let page: Record<string, unknown>;
  let shell: Shell;

  beforeEach(() => {
    fake = fakeTransport();
    page = { __HALCYRA_IPC__: fake.transport };
    run(page, scripts);
    shell = page.__HALCYRA_SHELL__;
  });

  test('there are eleven, the shell interface first and then one member per extension', () => {
    expect(scripts).toHaveLength(11);
    expect(Object.keys(shell)).toEqual([
      'app',
      'core',
      'dpi',
      'event',
      'image',
      'menu',
      'mocks',
      'path',
      'tray',
      'webview',
      'webviewWindow',
      'window',
      'autostart',
      'dialog',
      'fs',
      'globalShortcut',
      'notification',
      'opener',
      'positioner',
      'process',
      'updater',
      'windowState'
    ]);
  });

  test('core.invoke forwards the call and rejects with the bare error string', async () => {
    fake.replies.set('get_settings', () => ({ language: 'en-US' }));
    await expect(shell.core.invoke('get_settings', { a: 1 })).resolves.toEqual({ language: 'en-US' });
    expect(fake.calls).toEqual([{ cmd: 'get_settings', args: { a: 1 } }]);

    fake.replies.set('plugin:dialog|save', () => {
      throw 'Command plugin:dialog|save not allowed by ACL';
    });
    await expect(shell.core.invoke('plugin:dialog|save')).rejects.toBe('Command plugin:dialog|save not allowed by ACL');
    expect(fake.calls[1]).toEqual({ cmd: 'plugin:dialog|save', args: {} });
  });

  test('event.listen registers, delivers {event, id, payload} and its unlisten function unregisters', async () => {
    fake.replies.set('plugin:event|listen', () => 42);
    const received: unknown[] = [];
    const unlisten = await shell.event.listen('timer-update', (message: unknown) => received.push(message));

    expect(fake.calls).toHaveLength(1);
    const { cmd, args } = fake.calls[0];
    expect(cmd).toBe('plugin:event|listen');
    expect(args).toEqual({ event: 'timer-update', target: { kind: 'Any' }, handler: expect.any(Number) });
    const handler = args.handler as number;
    expect(fake.callbacks.has(handler)).toBe(true);

    const message = { event: 'timer-update', id: 42, payload: { state: 'working', remainingSeconds: 1500 } };
    fake.transport.run_callback(handler, message);
    fake.transport.run_callback(handler, { ...message, payload: { state: 'shortBreak' } });
    expect(received).toEqual([message, { ...message, payload: { state: 'shortBreak' } }]);

    await unlisten();
    expect(fake.callbacks.has(handler)).toBe(false);
    expect(fake.calls[1]).toEqual({ cmd: 'plugin:event|unlisten', args: { event: 'timer-update', eventId: 42 } });
    fake.transport.run_callback(handler, message);
    expect(received).toHaveLength(2);
  });

  test('a refused listen leaves no callback behind', async () => {
    fake.replies.set('plugin:event|listen', () => {
      throw 'Command plugin:event|listen not allowed by ACL';
    });
    await expect(shell.event.listen('locale-changed', () => {})).rejects.toBe(
      'Command plugin:event|listen not allowed by ACL'
    );
    expect(fake.callbacks.size).toBe(0);
  });

  test('event.once hears one event and unlistens', async () => {
    fake.replies.set('plugin:event|listen', () => 7);
    const received: unknown[] = [];
    await shell.event.once('onboarding-close-requested', (message: unknown) => received.push(message));
    const handler = fake.calls[0].args.handler as number;
    fake.transport.run_callback(handler, { event: 'onboarding-close-requested', id: 7, payload: null });
    fake.transport.run_callback(handler, { event: 'onboarding-close-requested', id: 7, payload: null });
    expect(received).toHaveLength(1);
    expect(fake.calls.map((c) => c.cmd)).toEqual(['plugin:event|listen', 'plugin:event|unlisten']);
  });

  test.each([
    ['event.emit', (s: Shell) => s.event.emit('ping', 1), 'plugin:event|emit', { event: 'ping', payload: 1 }],
    [
      'event.emitTo',
      (s: Shell) => s.event.emitTo('mini-panel', 'ping', 2),
      'plugin:event|emit_to',
      { target: { kind: 'WebviewWindow', label: 'mini-panel' }, event: 'ping', payload: 2 }
    ],
    ['window.show', (s: Shell) => s.window.getCurrentWindow().show(), 'plugin:window|show', { label: 'settings' }],
    [
      'window.setSize',
      (s: Shell) => s.window.getCurrentWindow().setSize(new s.dpi.LogicalSize(320, 180)),
      'plugin:window|set_size',
      { label: 'settings', value: { type: 'Logical', width: 320, height: 180 } }
    ],
    [
      'window.setAlwaysOnTop',
      (s: Shell) => s.window.getCurrentWindow().setAlwaysOnTop(true),
      'plugin:window|set_always_on_top',
      { label: 'settings', value: true }
    ],
    [
      'window.startDragging',
      (s: Shell) => s.webviewWindow.getCurrentWebviewWindow().startDragging(),
      'plugin:window|start_dragging',
      { label: 'settings' }
    ],
    ['window.primaryMonitor', (s: Shell) => s.window.primaryMonitor(), 'plugin:window|primary_monitor', {}],
    ['app.getVersion', (s: Shell) => s.app.getVersion(), 'plugin:app|version', {}],
    ['app.getShellVersion', (s: Shell) => s.app.getShellVersion(), 'plugin:app|shell_version', {}],
    ['path.join', (s: Shell) => s.path.join('a', 'b'), 'plugin:path|join', { paths: ['a', 'b'] }],
    ['menu.setText', (s: Shell) => s.menu.setText({ rid: 3, text: 'x' }), 'plugin:menu|set_text', { rid: 3, text: 'x' }],
    ['autostart.isEnabled', (s: Shell) => s.autostart.isEnabled(), 'plugin:autostart|is_enabled', {}],
    [
      'dialog.open',
      (s: Shell) => s.dialog.open({ filters: [{ name: 'Pictures', extensions: ['png', 'jpg', 'jpeg', 'webp'] }] }),
      'plugin:dialog|open',
      {
        options: {
          title: undefined,
          filters: [{ name: 'Pictures', extensions: ['png', 'jpg', 'jpeg', 'webp'] }],
          multiple: false,
          directory: false,
          defaultPath: undefined
        }
      }
    ],
    [
      'fs.readTextFile',
      (s: Shell) => s.fs.readTextFile('notes.txt', { baseDir: 'AppData' }),
      'plugin:fs|read_text_file',
      { path: 'notes.txt', options: { baseDir: 'AppData' } }
    ],
    [
      'globalShortcut.unregister',
      (s: Shell) => s.globalShortcut.unregister('Control+Shift+P'),
      'plugin:global-shortcut|unregister',
      { shortcuts: ['Control+Shift+P'] }
    ],
    [
      'notification.sendNotification',
      (s: Shell) => s.notification.sendNotification({ title: 'Break', body: 'Stand up' }),
      'plugin:notification|notify',
      { options: { title: 'Break', body: 'Stand up' } }
    ],
    [
      'opener.openUrl',
      (s: Shell) => s.opener.openUrl('https://example.org'),
      'plugin:opener|open_url',
      { url: 'https://example.org', with: undefined }
    ],
    ['positioner.moveWindow', (s: Shell) => s.positioner.moveWindow('TopRight'), 'plugin:positioner|move_window', { position: 'TopRight' }],
    ['process.exit', (s: Shell) => s.process.exit(3), 'plugin:process|exit', { code: 3 }],
    ['process.relaunch', (s: Shell) => s.process.relaunch(), 'plugin:process|restart', {}],
    ['updater.check', (s: Shell) => s.updater.check(), 'plugin:updater|check', {}],
    [
      'windowState.saveWindowState',
      (s: Shell) => s.windowState.saveWindowState(),
      'plugin:window-state|save_window_state',
      { flags: 63 }
    ],
    [
      'windowState.restoreStateCurrent',
      (s: Shell) => s.windowState.restoreStateCurrent(s.windowState.StateFlags.POSITION),
      'plugin:window-state|restore_state',
      { label: 'settings', flags: 2 }
    ]
  ] as const)('%s calls its command', async (_name, call, cmd, args) => {
    await call(shell);
    expect(fake.calls).toEqual([{ cmd, args }]);
  });

  test('globalShortcut.register passes a callback id for the handler', async () => {
    const pressed: unknown[] = [];
    await shell.globalShortcut.register(['Control+Alt+B'], (event: unknown) => pressed.push(event));
    const { cmd, args } = fake.calls[0];
    expect(cmd).toBe('plugin:global-shortcut|register');
    expect(args.shortcuts).toEqual(['Control+Alt+B']);
    fake.transport.run_callback(args.handler as number, { shortcut: 'Control+Alt+B', state: 'Pressed' });
    expect(pressed).toEqual([{ shortcut: 'Control+Alt+B', state: 'Pressed' }]);
  });

  test('an offered update downloads with progress events and releases its callback', async () => {
    fake.replies.set('plugin:updater|check', () => ({ rid: 9, currentVersion: '1.0.3', version: '1.0.4' }));
    const update = await shell.updater.check();
    expect(update.version).toBe('1.0.4');

    const events: unknown[] = [];
    fake.replies.set('plugin:updater|download_and_install', (args) => {
      fake.transport.run_callback(args.onEvent as number, { event: 'Started', data: { contentLength: 10 } });
      fake.transport.run_callback(args.onEvent as number, { event: 'Finished' });
      return null;
    });
    await update.downloadAndInstall((event: unknown) => events.push(event));
    const call = fake.calls[1];
    expect(call.cmd).toBe('plugin:updater|download_and_install');
    expect(call.args.rid).toBe(9);
    expect(events).toEqual([{ event: 'Started', data: { contentLength: 10 } }, { event: 'Finished' }]);
    expect(fake.callbacks.size).toBe(0);

    await update.close();
    expect(fake.calls[2]).toEqual({ cmd: 'plugin:resources|close', args: { rid: 9 } });
  });

  test('no update offered gives null', async () => {
    await expect(shell.updater.check()).resolves.toBeNull();
  });
});

describe('without the page interface', () => {
  test('scripts 2 to 11 define nothing and throw nothing', () => {
    const bare: Record<string, unknown> = {};
    expect(() => run(bare, scripts.slice(1))).not.toThrow();
    expect(bare).toEqual({});

    const transportOnly: Record<string, unknown> = { __HALCYRA_IPC__: fakeTransport().transport };
    expect(() => run(transportOnly, scripts.slice(1))).not.toThrow();
    expect(Object.keys(transportOnly)).toEqual(['__HALCYRA_IPC__']);

    expect(() => run(undefined, scripts.slice(1))).not.toThrow();
  });

  test('script 1 without the transport defines nothing', () => {
    const bare: Record<string, unknown> = {};
    run(bare, scripts.slice(0, 1));
    expect(bare).toEqual({});
  });
});
