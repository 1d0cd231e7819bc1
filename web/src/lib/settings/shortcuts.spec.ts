import { describe, expect, it } from 'vitest';
import type { AppSettings } from '$lib/commands';
import {
  applyShortcutFallback,
  emptyShortcutErrors,
  formatShortcutForDisplay,
  recomputeShortcutConflicts,
  shortcutFromEvent,
  type ShortcutPlatform
} from './shortcuts';

const NONE = { metaKey: false, ctrlKey: false, altKey: false, shiftKey: false };

describe('shortcutFromEvent', () => {
  it.each<[string, Partial<KeyboardEvent>, ShortcutPlatform, string | null]>([
    ['Command+Shift+P on a Mac', { code: 'KeyP', key: 'P', metaKey: true, shiftKey: true }, 'mac', 'CmdOrCtrl+Shift+P'],
    ['Control+Option+1 on a Mac', { code: 'Digit1', key: '¡', ctrlKey: true, altKey: true }, 'mac', 'Ctrl+Option+1'],
    ['Control+Alt+Left on Windows', { code: 'ArrowLeft', key: 'ArrowLeft', ctrlKey: true, altKey: true }, 'win', 'Ctrl+Alt+Left'],
    ['Super+Shift+K on Linux', { code: 'KeyK', key: 'K', metaKey: true, shiftKey: true }, 'linux', 'Shift+Super+K'],
    ['Ctrl+Alt+F5 on Linux', { code: 'F5', key: 'F5', ctrlKey: true, altKey: true }, 'linux', 'Ctrl+Alt+F5'],
    ['Ctrl+Space on Linux', { code: 'Space', key: ' ', ctrlKey: true }, 'linux', 'Ctrl+Space'],
    ['Shift alone', { code: 'ShiftLeft', key: 'Shift', shiftKey: true }, 'linux', null],
    ['Super alone', { code: 'MetaLeft', key: 'Meta', metaKey: true }, 'linux', null],
    ['K alone', { code: 'KeyK', key: 'k' }, 'linux', null]
  ])('%s', (_, event, platform, expected) => {
    expect(shortcutFromEvent({ ...NONE, code: '', key: '', ...event } as KeyboardEvent, platform)).toBe(expected);
  });
});

describe('formatShortcutForDisplay', () => {
  it.each<[string | null, ShortcutPlatform, string]>([
    [null, 'linux', '—'],
    ['', 'mac', '—'],
    ['CmdOrCtrl+Shift+P', 'mac', '⌘ + Shift + P'],
    ['CmdOrCtrl+Shift+P', 'linux', 'Ctrl + Shift + P'],
    ['Super+KeyK', 'linux', 'Super + K'],
    ['Meta+Digit3', 'linux', 'Super + 3'],
    ['Control+Option+Alt', 'mac', 'Ctrl + ⌥ + Alt']
  ])('%s on %s shows %s', (shortcut, platform, expected) => {
    expect(formatShortcutForDisplay(shortcut, platform)).toBe(expected);
  });
});

describe('shortcut editor helpers', () => {
  const translate = (key: string, params?: Record<string, unknown>) => (params ? `${key}:${params.action}` : key);

  it.each<[string, string, ShortcutPlatform, boolean]>([
    ['Ctrl+Shift+S', 'CmdOrCtrl+Shift+S', 'linux', true],
    ['shift+control+KeyS', 'CmdOrCtrl+Shift+S', 'linux', true],
    ['Super+Alt+Digit1', 'Meta+Option+1', 'linux', true],
    ['Cmd+Shift+S', 'CmdOrCtrl+Shift+S', 'mac', true],
    ['Cmd+Shift+S', 'CmdOrCtrl+Shift+S', 'linux', false],
    ['Ctrl+Alt+S', 'Ctrl+Shift+S', 'linux', false],
    ['Ctrl+Shift+D', 'Ctrl+Shift+S', 'linux', false]
  ])('%s and %s are one combination on %s: %s', (pause, skip, platform, collide) => {
    const settings = {
      shortcutPauseResume: pause,
      shortcutSkipBreak: skip,
      shortcutOpenSettings: null,
      shortcutNoInterruptions: null
    } as AppSettings;
    const state = emptyShortcutErrors();
    recomputeShortcutConflicts(settings, state, translate, platform);
    expect([state.conflict.shortcutPauseResume, state.conflict.shortcutSkipBreak]).toEqual([collide, collide]);
    expect(state.errors.shortcutSkipBreak).toBe(collide ? 'settings.shortcuts.conflict:settings.shortcuts.pauseResume' : null);
  });

  it('repairs a stored text that cannot be a combination', () => {
    const settings = {
      shortcutPauseResume: 'CmdOrCtrl+Shift+P',
      shortcutSkipBreak: null,
      shortcutOpenSettings: 'R',
      shortcutNoInterruptions: 'N'
    } as AppSettings;
    applyShortcutFallback(settings);
    expect(settings.shortcutOpenSettings).toBe('CmdOrCtrl+Shift+R');
    expect(settings.shortcutNoInterruptions).toBeNull();
    expect(settings.shortcutSkipBreak).toBeNull();
  });

  it('names the other action under both rows of a shared combination, and keeps a validation error', () => {
    const settings = {
      shortcutPauseResume: 'CmdOrCtrl+Shift+P',
      shortcutSkipBreak: 'CmdOrCtrl+Shift+P',
      shortcutOpenSettings: 'CmdOrCtrl+Shift+P',
      shortcutNoInterruptions: null
    } as AppSettings;
    const state = emptyShortcutErrors();
    state.errors.shortcutOpenSettings = 'invalid';
    recomputeShortcutConflicts(settings, state, translate);
    expect(state.errors.shortcutPauseResume).toBe('settings.shortcuts.conflict:settings.shortcuts.skipBreak');
    expect(state.errors.shortcutSkipBreak).toBe('settings.shortcuts.conflict:settings.shortcuts.pauseResume');
    expect(state.errors.shortcutOpenSettings).toBe('invalid');
    expect(state.conflict).toEqual({
      shortcutPauseResume: true,
      shortcutSkipBreak: true,
      shortcutOpenSettings: false,
      shortcutNoInterruptions: false
    });
    settings.shortcutSkipBreak = 'CmdOrCtrl+Shift+S';
    settings.shortcutOpenSettings = null;
    recomputeShortcutConflicts(settings, state, translate);
    expect(state.errors.shortcutPauseResume).toBeNull();
    expect(state.errors.shortcutSkipBreak).toBeNull();
  });
});
