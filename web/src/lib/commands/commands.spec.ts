import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { setPageBridge, type EventMessage } from '$lib/ipc';
import * as commands from './index';
import type { AppSettings, OnboardingSettings } from './types';

type Call = { cmd: string; args: Record<string, unknown> };
let calls: Call[];
let replies: Map<string, () => unknown>;
let handlers: Map<string, (message: EventMessage<unknown>) => void>;

beforeEach(() => {
  calls = [];
  replies = new Map();
  handlers = new Map();
  setPageBridge({
    invoke: async (cmd, args = {}) => {
      calls.push({ cmd, args });
      const reply = replies.get(cmd);
      return reply ? reply() : null;
    },
    listen: async (event, handler) => {
      handlers.set(event, handler);
      return async () => handlers.delete(event);
    }
  });
});

afterEach(() => setPageBridge(null));

const settings = { locale: 'es-ES', onboardingCompleted: true } as unknown as AppSettings;
const onboarding = { locale: 'en-US' } as unknown as OnboardingSettings;

describe('wrappers send the native names and argument keys', () => {
  test.each([
    ['updateSettings', () => commands.updateSettings(settings), 'update_settings', { newSettings: settings }],
    ['showBreakOverlay', () => commands.showBreakOverlay(), 'show_break_overlay_preview', {}],
    ['hideBreakOverlay', () => commands.hideBreakOverlay(), 'hide_break_overlay_preview', {}],
    ['validateShortcut(null)', () => commands.validateShortcut(null), 'validate_shortcut', { shortcut: null }],
    ['validateShortcut', () => commands.validateShortcut(' Ctrl+P '), 'validate_shortcut', { shortcut: ' Ctrl+P ' }],
    ['importCustomBackground', () => commands.importCustomBackground('/p/a.png'), 'import_custom_background', { sourcePath: '/p/a.png' }],
    ['setWindowsStartupTaskEnabled', () => commands.setWindowsStartupTaskEnabled(true), 'set_windows_startup_task_enabled', { enabled: true }],
    ['postponeBreak', () => commands.postponeBreak(60), 'postpone_break', { seconds: 60 }],
    ['snoozeBreak', () => commands.snoozeBreak(300), 'snooze_break', { seconds: 300 }],
    ['setNoInterruptionsMode', () => commands.setNoInterruptionsMode(false), 'set_no_interruptions_mode', { enabled: false }],
    ['getWorkHistory', () => commands.getWorkHistory(30), 'get_work_history', { days: 30 }],
    ['getRecentBreaks', () => commands.getRecentBreaks(10), 'get_recent_breaks', { count: 10 }],
    ['applyOnboardingSettings', () => commands.applyOnboardingSettings(onboarding), 'apply_onboarding_settings', { onboarding }],
    ['previewSound', () => commands.previewSound('bell'), 'preview_sound', { soundId: 'bell' }],
    ['activateOverlayWindow', () => commands.activateOverlayWindow('overlay-1'), 'activate_overlay_window', { windowLabel: 'overlay-1' }],
    ['getTimerState', () => commands.getTimerState(), 'get_timer_state', {}],
    ['getTimeFormat', () => commands.getTimeFormat(), 'get_time_format', {}],
    ['getMiniPanelRule', () => commands.getMiniPanelRule(), 'get_mini_panel_rule', {}]
  ])('%s', async (_, call, cmd, args) => {
    await call();
    expect(calls).toEqual([{ cmd, args }]);
  });

  test('the settings record goes back whole, keys the page does not know included', async () => {
    await commands.updateSettings(settings);
    expect(calls[0].args.newSettings).toHaveProperty('onboardingCompleted', true);
  });
});

describe('answers', () => {
  test('getAvailableSounds turns the [id, label] pairs into options in their order', async () => {
    const pairs = [['none', 'None'], ['chime', 'Chime'], ['bell', 'Bell'], ['ping', 'Ping'], ['pop', 'Pop'], ['soft', 'Soft']];
    replies.set('get_available_sounds', () => pairs);
    const sounds = await commands.getAvailableSounds();
    expect(sounds).toHaveLength(6);
    expect(sounds[0]).toEqual({ id: 'none', name: 'None' });
    expect(sounds.map((sound) => sound.id)).toEqual(['none', 'chime', 'bell', 'ping', 'pop', 'soft']);
  });

  test('a refusal rejects with exactly its text', async () => {
    replies.set('skip_break', () => {
      throw 'Skip not allowed in current discipline mode';
    });
    await expect(commands.skipBreak()).rejects.toBe('Skip not allowed in current discipline mode');
  });

  test('outside the program every call is refused', async () => {
    setPageBridge(null);
    await expect(commands.getSettings()).rejects.toBe('The Halcyra page interface is not available');
  });
});

describe('listeners', () => {
  test.each([
    ['listenToTimerUpdates', commands.listenToTimerUpdates, 'timer-update', { state: 'working', remainingSeconds: 5 }],
    ['listenToPreBreakWarning', commands.listenToPreBreakWarning, 'pre-break-warning', { remainingSeconds: 30, kind: 'long' }],
    ['listenToNoInterruptionsChanges', commands.listenToNoInterruptionsChanges, 'no-interruptions-changed', true],
    ['listenToMiniPanelRuleChanges', commands.listenToMiniPanelRuleChanges, 'mini-panel-rule-changed', { forced: true, reason: 'noTrayHost' }]
  ] as const)('%s hands over the payload and stops when asked', async (_, listenTo, event, payload) => {
    const received: unknown[] = [];
    const stop = await (listenTo as (callback: (value: unknown) => void) => Promise<commands.UnlistenFn>)((value) =>
      received.push(value)
    );
    handlers.get(event)?.({ event, id: 7, payload });
    expect(received).toEqual([payload]);
    await stop();
    expect(handlers.has(event)).toBe(false);
  });
});

describe('formatters', () => {
  test.each([
    [65, '01:05'],
    [0, '00:00'],
    [59, '00:59'],
    [3600, '60:00'],
    [6000, '100:00'],
    [90.9, '01:30']
  ])('formatTime(%d) = %s', (seconds, text) => {
    expect(commands.formatTime(seconds)).toBe(text);
  });

  test.each([
    [3660, '1h 1m'],
    [3599, '59m'],
    [59, '0m'],
    [3600, '1h 0m'],
    [36000 + 59, '10h 0m']
  ])('formatDuration(%d) = %s', (seconds, text) => {
    expect(commands.formatDuration(seconds)).toBe(text);
  });
});
