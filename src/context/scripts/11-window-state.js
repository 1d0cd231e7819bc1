// Saved window state: __HALCYRA_SHELL__.windowState. Flags choose what is saved or restored.
(function () {
  'use strict';
  var shell = typeof window === 'object' && window ? window.__HALCYRA_SHELL__ : undefined;
  if (!shell) {
    return;
  }
  var invoke = shell.core.invoke;
  var StateFlags = Object.freeze({
    SIZE: 1,
    POSITION: 2,
    MAXIMIZED: 4,
    VISIBLE: 8,
    DECORATIONS: 16,
    FULLSCREEN: 32,
    ALL: 63
  });

  function flagsOrAll(flags) {
    return flags === undefined ? StateFlags.ALL : flags;
  }

  Object.defineProperty(shell, 'windowState', {
    enumerable: true,
    value: Object.freeze({
      StateFlags: StateFlags,
      saveWindowState: function (flags) {
        return invoke('plugin:window-state|save_window_state', { flags: flagsOrAll(flags) });
      },
      restoreState: function (label, flags) {
        return invoke('plugin:window-state|restore_state', { label: label, flags: flagsOrAll(flags) });
      },
      restoreStateCurrent: function (flags) {
        var label = shell.window.getCurrentWindow().label;
        return invoke('plugin:window-state|restore_state', { label: label, flags: flagsOrAll(flags) });
      },
      filename: function () {
        return invoke('plugin:window-state|filename');
      }
    })
  });
})();
