// Halcyra page interface: window.__HALCYRA_SHELL__ with the window shell's own groups. It runs in every
// page after the shell's transport script (window.__HALCYRA_IPC__), whose invoke() it wraps. Without the
// transport (a page opened outside the program) it defines nothing.
(function () {
  'use strict';
  var ipc = window.__HALCYRA_IPC__;
  if (!ipc || window.__HALCYRA_SHELL__) {
    return;
  }

  var mockedInvoke = null;

  function invoke(cmd, args) {
    var payload = args === undefined ? {} : args;
    try {
      // A rejection carries the native side's error value as it is (a bare string for a refused call).
      return Promise.resolve(mockedInvoke ? mockedInvoke(cmd, payload) : ipc.invoke(cmd, payload));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function transformCallback(callback, once) {
    return ipc.register_callback(callback, Boolean(once));
  }

  function camelCase(operation) {
    return operation.replace(/_([a-z])/g, function (_, letter) {
      return letter.toUpperCase();
    });
  }

  // A group whose functions pass their argument object straight to "plugin:<extension>|<operation>".
  function commandGroup(extension, operations) {
    var group = {};
    operations.forEach(function (operation) {
      group[camelCase(operation)] = function (args) {
        return invoke('plugin:' + extension + '|' + operation, args);
      };
    });
    return Object.freeze(group);
  }

  // --- events ---

  function listen(event, handler) {
    var handlerId = transformCallback(handler);
    return invoke('plugin:event|listen', { event: event, target: { kind: 'Any' }, handler: handlerId }).then(
      function (eventId) {
        return function unlisten() {
          ipc.unregister_callback(handlerId);
          return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
        };
      },
      function (error) {
        ipc.unregister_callback(handlerId);
        throw error;
      }
    );
  }

  function once(event, handler) {
    var unlisten = null;
    var fired = false;
    return listen(event, function (message) {
      if (fired) {
        return;
      }
      fired = true;
      if (unlisten) {
        unlisten();
      }
      handler(message);
    }).then(function (stop) {
      unlisten = stop;
      if (fired) {
        stop();
      }
      return stop;
    });
  }

  var event = Object.freeze({
    listen: listen,
    once: once,
    emit: function (name, payload) {
      return invoke('plugin:event|emit', { event: name, payload: payload });
    },
    emitTo: function (label, name, payload) {
      return invoke('plugin:event|emit_to', { target: { kind: 'WebviewWindow', label: label }, event: name, payload: payload });
    }
  });

  // --- sizes and positions ---

  function LogicalSize(width, height) {
    this.type = 'Logical';
    this.width = width;
    this.height = height;
  }
  LogicalSize.prototype.toPhysical = function (scaleFactor) {
    return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
  };
  function PhysicalSize(width, height) {
    this.type = 'Physical';
    this.width = width;
    this.height = height;
  }
  PhysicalSize.prototype.toLogical = function (scaleFactor) {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
  };
  function LogicalPosition(x, y) {
    this.type = 'Logical';
    this.x = x;
    this.y = y;
  }
  function PhysicalPosition(x, y) {
    this.type = 'Physical';
    this.x = x;
    this.y = y;
  }
  var dpi = Object.freeze({
    LogicalSize: LogicalSize,
    PhysicalSize: PhysicalSize,
    LogicalPosition: LogicalPosition,
    PhysicalPosition: PhysicalPosition
  });

  function sizeValue(size) {
    return { type: size.type === 'Physical' ? 'Physical' : 'Logical', width: size.width, height: size.height };
  }

  // --- windows ---

  function Window(label) {
    this.label = label;
  }
  function windowCall(operation, extra) {
    return function (value) {
      var args = { label: this.label };
      if (extra) {
        args.value = extra(value);
      }
      return invoke('plugin:window|' + operation, args);
    };
  }
  function same(value) {
    return value;
  }
  [
    ['show'], ['hide'], ['close'], ['startDragging', 'start_dragging'],
    ['innerSize', 'inner_size'], ['outerSize', 'outer_size'], ['innerPosition', 'inner_position'],
    ['outerPosition', 'outer_position'], ['scaleFactor', 'scale_factor'], ['isVisible', 'is_visible'],
    ['isFocused', 'is_focused'], ['isDecorated', 'is_decorated'], ['isFullscreen', 'is_fullscreen'],
    ['isMaximized', 'is_maximized'], ['isMinimized', 'is_minimized'], ['isResizable', 'is_resizable'],
    ['isAlwaysOnTop', 'is_always_on_top'], ['title'], ['theme']
  ].forEach(function (entry) {
    Window.prototype[entry[0]] = windowCall(entry[1] || entry[0]);
  });
  [
    ['setAlwaysOnTop', 'set_always_on_top'], ['setDecorations', 'set_decorations'],
    ['setFullscreen', 'set_fullscreen'], ['setIgnoreCursorEvents', 'set_ignore_cursor_events'],
    ['setVisibleOnAllWorkspaces', 'set_visible_on_all_workspaces']
  ].forEach(function (entry) {
    Window.prototype[entry[0]] = windowCall(entry[1], Boolean);
  });
  Window.prototype.setSize = windowCall('set_size', sizeValue);

  function getCurrentWindow() {
    return new Window(ipc.label);
  }

  var windowGroup = Object.freeze({
    Window: Window,
    getCurrentWindow: getCurrentWindow,
    getAllWindows: function () {
      return invoke('plugin:window|get_all_windows').then(function (labels) {
        return labels.map(function (label) {
          return new Window(label);
        });
      });
    },
    currentMonitor: function () {
      return invoke('plugin:window|current_monitor');
    },
    primaryMonitor: function () {
      return invoke('plugin:window|primary_monitor');
    },
    availableMonitors: function () {
      return invoke('plugin:window|available_monitors');
    },
    monitorFromPoint: function (x, y) {
      return invoke('plugin:window|monitor_from_point', { x: x, y: y });
    },
    cursorPosition: function () {
      return invoke('plugin:window|cursor_position');
    }
  });

  // --- web views ---

  function Webview(label) {
    this.label = label;
  }
  Webview.prototype.position = function () {
    return invoke('plugin:webview|webview_position', { label: this.label });
  };
  Webview.prototype.size = function () {
    return invoke('plugin:webview|webview_size', { label: this.label });
  };
  Webview.prototype.toggleDevtools = function () {
    return invoke('plugin:webview|internal_toggle_devtools');
  };
  var webview = Object.freeze({
    Webview: Webview,
    getCurrentWebview: function () {
      return new Webview(ipc.label);
    },
    getAllWebviews: function () {
      return invoke('plugin:webview|get_all_webviews');
    }
  });

  // Each web view of the program fills its window, so the window's object serves for both.
  var webviewWindow = Object.freeze({
    getCurrentWebviewWindow: getCurrentWindow
  });

  // --- application ---

  var app = Object.freeze({
    getVersion: function () {
      return invoke('plugin:app|version');
    },
    getName: function () {
      return invoke('plugin:app|name');
    },
    getIdentifier: function () {
      return invoke('plugin:app|identifier');
    },
    getBundleType: function () {
      return invoke('plugin:app|bundle_type');
    },
    getShellVersion: function () {
      return invoke('plugin:app|shell_version');
    }
  });

  // --- paths ---

  var path = Object.freeze({
    sep: '/',
    delimiter: ':',
    resolveDirectory: function (directory, relative) {
      return invoke('plugin:path|resolve_directory', { directory: directory, path: relative });
    },
    join: function () {
      return invoke('plugin:path|join', { paths: Array.prototype.slice.call(arguments) });
    },
    resolve: function () {
      return invoke('plugin:path|resolve', { paths: Array.prototype.slice.call(arguments) });
    },
    normalize: function (p) {
      return invoke('plugin:path|normalize', { path: p });
    },
    dirname: function (p) {
      return invoke('plugin:path|dirname', { path: p });
    },
    extname: function (p) {
      return invoke('plugin:path|extname', { path: p });
    },
    basename: function (p, ext) {
      return invoke('plugin:path|basename', { path: p, ext: ext });
    },
    isAbsolute: function (p) {
      return invoke('plugin:path|is_absolute', { path: p });
    }
  });

  // --- native resources: images, menus, tray ---

  var image = commandGroup('image', ['new', 'from_bytes', 'from_path', 'rgba', 'size']);
  var menu = commandGroup('menu', [
    'new', 'append', 'prepend', 'insert', 'remove', 'remove_at', 'items', 'get', 'popup', 'create_default',
    'set_as_app_menu', 'set_as_window_menu', 'text', 'set_text', 'is_enabled', 'set_enabled', 'set_accelerator',
    'is_checked', 'set_checked', 'set_icon'
  ]);
  var tray = commandGroup('tray', [
    'new', 'get_by_id', 'remove_by_id', 'set_icon', 'set_menu', 'set_tooltip', 'set_title', 'set_visible',
    'set_temp_dir_path', 'set_icon_as_template', 'set_show_menu_on_left_click'
  ]);

  // --- test doubles: a page under test can answer its own calls ---

  var mocks = Object.freeze({
    mockIPC: function (handler) {
      mockedInvoke = handler;
    },
    clearMocks: function () {
      mockedInvoke = null;
    }
  });

  var shell = {
    app: app,
    core: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: function (id) {
        ipc.unregister_callback(id);
      },
      closeResource: function (rid) {
        return invoke('plugin:resources|close', { rid: rid });
      }
    }),
    dpi: dpi,
    event: event,
    image: image,
    menu: menu,
    mocks: mocks,
    path: path,
    tray: tray,
    webview: webview,
    webviewWindow: webviewWindow,
    window: windowGroup
  };
  // The object stays extensible: the extension scripts that follow add their members to it.
  Object.defineProperty(window, '__HALCYRA_SHELL__', { value: shell, writable: false, configurable: false });
})();
