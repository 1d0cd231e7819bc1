// Process control: __HALCYRA_SHELL__.process.
(function () {
  'use strict';
  var shell = typeof window === 'object' && window ? window.__HALCYRA_SHELL__ : undefined;
  if (!shell) {
    return;
  }
  var invoke = shell.core.invoke;
  Object.defineProperty(shell, 'process', {
    enumerable: true,
    value: Object.freeze({
      exit: function (code) {
        return invoke('plugin:process|exit', { code: code === undefined ? 0 : code });
      },
      relaunch: function () {
        return invoke('plugin:process|restart');
      }
    })
  });
})();
