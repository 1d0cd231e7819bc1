// System notifications: __HALCYRA_SHELL__.notification.
(function () {
  'use strict';
  var shell = typeof window === 'object' && window ? window.__HALCYRA_SHELL__ : undefined;
  if (!shell) {
    return;
  }
  var invoke = shell.core.invoke;
  Object.defineProperty(shell, 'notification', {
    enumerable: true,
    value: Object.freeze({
      sendNotification: function (options) {
        var o = typeof options === 'string' ? { title: options } : options;
        return invoke('plugin:notification|notify', { options: { title: o.title, body: o.body } });
      },
      isPermissionGranted: function () {
        return invoke('plugin:notification|is_permission_granted');
      },
      // Answers "granted", "denied" or "default".
      requestPermission: function () {
        return invoke('plugin:notification|request_permission');
      }
    })
  });
})();
