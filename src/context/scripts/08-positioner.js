// Window positioning: __HALCYRA_SHELL__.positioner moves the current window to a named place.
(function () {
  'use strict';
  var shell = typeof window === 'object' && window ? window.__HALCYRA_SHELL__ : undefined;
  if (!shell) {
    return;
  }
  var invoke = shell.core.invoke;
  var Position = Object.freeze({
    TopLeft: 'TopLeft',
    TopRight: 'TopRight',
    BottomLeft: 'BottomLeft',
    BottomRight: 'BottomRight',
    TopCenter: 'TopCenter',
    BottomCenter: 'BottomCenter',
    LeftCenter: 'LeftCenter',
    RightCenter: 'RightCenter',
    Center: 'Center'
  });

  Object.defineProperty(shell, 'positioner', {
    enumerable: true,
    value: Object.freeze({
      Position: Position,
      moveWindow: function (position) {
        return invoke('plugin:positioner|move_window', { position: position });
      },
      moveWindowConstrained: function (position) {
        return invoke('plugin:positioner|move_window_constrained', { position: position });
      }
    })
  });
})();
