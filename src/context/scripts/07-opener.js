// URL opener: __HALCYRA_SHELL__.opener. Only mail, telephone and web addresses open.
(function () {
  'use strict';
  var shell = typeof window === 'object' && window ? window.__HALCYRA_SHELL__ : undefined;
  if (!shell) {
    return;
  }
  var invoke = shell.core.invoke;
  Object.defineProperty(shell, 'opener', {
    enumerable: true,
    value: Object.freeze({
      openUrl: function (url, openWith) {
        return invoke('plugin:opener|open_url', { url: url, with: openWith });
      },
      revealItemInDir: function (path) {
        return invoke('plugin:opener|reveal_item_in_dir', { path: path });
      }
    })
  });
})();
