// Updater: __HALCYRA_SHELL__.updater. check() answers null when no update is offered, or an update whose
// download and installation report progress events ({event: "Started"|"Progress"|"Finished", data}).
(function () {
  'use strict';
  var shell = typeof window === 'object' && window ? window.__HALCYRA_SHELL__ : undefined;
  if (!shell) {
    return;
  }
  var invoke = shell.core.invoke;
  // Runs one download-type operation with a progress callback that lives only as long as the call.
  function withProgress(operation, rid, onEvent) {
    var callbackId = shell.core.transformCallback(function (message) {
      if (onEvent) {
        onEvent(message);
      }
    });
    var release = function () {
      shell.core.unregisterCallback(callbackId);
    };
    return invoke('plugin:updater|' + operation, { rid: rid, onEvent: callbackId }).then(
      function (value) {
        release();
        return value;
      },
      function (error) {
        release();
        throw error;
      }
    );
  }

  function Update(metadata) {
    this.rid = metadata.rid;
    this.available = true;
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date;
    this.body = metadata.body;
    this.rawJson = metadata.rawJson;
  }
  Update.prototype.download = function (onEvent) {
    return withProgress('download', this.rid, onEvent);
  };
  Update.prototype.install = function () {
    return invoke('plugin:updater|install', { rid: this.rid });
  };
  Update.prototype.downloadAndInstall = function (onEvent) {
    return withProgress('download_and_install', this.rid, onEvent);
  };
  Update.prototype.close = function () {
    return shell.core.closeResource(this.rid);
  };

  Object.defineProperty(shell, 'updater', {
    enumerable: true,
    value: Object.freeze({
      Update: Update,
      check: function (options) {
        return invoke('plugin:updater|check', options || {}).then(function (metadata) {
          return metadata ? new Update(metadata) : null;
        });
      }
    })
  });
})();
