// Scoped file access: __HALCYRA_SHELL__.fs. Paths may be relative to a base directory given as options.baseDir.
(function () {
  'use strict';
  var shell = typeof window === 'object' && window ? window.__HALCYRA_SHELL__ : undefined;
  if (!shell) {
    return;
  }
  var invoke = shell.core.invoke;
  function call(operation, path, options) {
    return invoke('plugin:fs|' + operation, { path: path, options: options });
  }

  // Reads a text file line by line: the first call opens it, each next() fetches one line.
  function readTextFileLines(path, options) {
    return call('read_text_file_lines', path, options).then(function (rid) {
      var done = false;
      return {
        next: function () {
          if (done) {
            return Promise.resolve({ value: undefined, done: true });
          }
          return invoke('plugin:fs|read_text_file_lines_next', { rid: rid }).then(function (line) {
            done = line === null;
            return done ? { value: undefined, done: true } : { value: line, done: false };
          });
        },
        close: function () {
          done = true;
          return shell.core.closeResource(rid);
        }
      };
    });
  }

  Object.defineProperty(shell, 'fs', {
    enumerable: true,
    value: Object.freeze({
      exists: function (path, options) {
        return call('exists', path, options);
      },
      mkdir: function (path, options) {
        return call('mkdir', path, options);
      },
      readDir: function (path, options) {
        return call('read_dir', path, options);
      },
      readFile: function (path, options) {
        return call('read_file', path, options).then(function (bytes) {
          return new Uint8Array(bytes);
        });
      },
      readTextFile: function (path, options) {
        return call('read_text_file', path, options);
      },
      readTextFileLines: readTextFileLines
    })
  });
})();
