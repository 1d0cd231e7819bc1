// Global shortcuts: __HALCYRA_SHELL__.globalShortcut. The handler receives {shortcut, id, state}.
(function () {
  'use strict';
  var shell = typeof window === 'object' && window ? window.__HALCYRA_SHELL__ : undefined;
  if (!shell) {
    return;
  }
  var invoke = shell.core.invoke;
  function list(shortcuts) {
    return Array.isArray(shortcuts) ? shortcuts : [shortcuts];
  }

  Object.defineProperty(shell, 'globalShortcut', {
    enumerable: true,
    value: Object.freeze({
      register: function (shortcuts, handler) {
        var handlerId = shell.core.transformCallback(handler);
        return invoke('plugin:global-shortcut|register', { shortcuts: list(shortcuts), handler: handlerId });
      },
      unregister: function (shortcuts) {
        return invoke('plugin:global-shortcut|unregister', { shortcuts: list(shortcuts) });
      },
      unregisterAll: function () {
        return invoke('plugin:global-shortcut|unregister_all');
      },
      isRegistered: function (shortcut) {
        return invoke('plugin:global-shortcut|is_registered', { shortcut: shortcut });
      }
    })
  });
})();
