// Dialogs: __HALCYRA_SHELL__.dialog. open() answers with a path, a list of paths, or null when cancelled.
(function () {
  'use strict';
  var shell = typeof window === 'object' && window ? window.__HALCYRA_SHELL__ : undefined;
  if (!shell) {
    return;
  }
  var invoke = shell.core.invoke;
  Object.defineProperty(shell, 'dialog', {
    enumerable: true,
    value: Object.freeze({
      open: function (options) {
        var o = options || {};
        return invoke('plugin:dialog|open', {
          options: {
            title: o.title,
            filters: o.filters || [],
            multiple: Boolean(o.multiple),
            directory: Boolean(o.directory),
            defaultPath: o.defaultPath
          }
        });
      }
    })
  });
})();
