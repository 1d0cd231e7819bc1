// Launch at login: __HALCYRA_SHELL__.autostart.
(function () {
  'use strict';
  var shell = typeof window === 'object' && window ? window.__HALCYRA_SHELL__ : undefined;
  if (!shell) {
    return;
  }
  var invoke = shell.core.invoke;
  Object.defineProperty(shell, 'autostart', {
    enumerable: true,
    value: Object.freeze({
      enable: function () {
        return invoke('plugin:autostart|enable');
      },
      disable: function () {
        return invoke('plugin:autostart|disable');
      },
      isEnabled: function () {
        return invoke('plugin:autostart|is_enabled');
      }
    })
  });
})();
