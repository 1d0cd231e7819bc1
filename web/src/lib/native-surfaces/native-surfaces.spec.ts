import { afterEach, describe, expect, test, vi } from 'vitest';
import type { TimerState } from '$lib/commands';
import {
  applyTimerState,
  applyWarning,
  breakKindFrom,
  countdownFromSettings,
  prebreakButtons,
  remainingPercent,
  startPolling
} from './prebreak';
import { elapsedPercent, lightBreakActions, lightBreakQuery, pausedByActivity } from './light-break';
import { flashDurationMs, runFlash } from './posture';
import { BREAK_SHOW_HOOK, POSTURE_SHOW_HOOK, registerShowHook } from './show-hook';

function timer(state: TimerState['state'], remainingSeconds: number, extra: Partial<TimerState> = {}): TimerState {
  return { state, remainingSeconds, totalSeconds: 300, breaksCompleted: 0, isPaused: false, pauseReason: null, ...extra };
}

describe('pre-break page', () => {
  test.each([
    ['long', 'long'],
    ['short', 'short'],
    ['LONG', 'short'],
    [null, 'short']
  ])('type %s is a %s break', (type, kind) => {
    expect(breakKindFrom(type)).toBe(kind);
  });

  test('the countdown starts from the settings, 30 seconds when they lack the warning length', () => {
    expect(countdownFromSettings({ preBreakWarningSeconds: 20 })).toEqual({ total: 20, remaining: 20 });
    expect(countdownFromSettings({})).toEqual({ total: 30, remaining: 30 });
  });

  test('timer states count down during the warning, and during work only within the total', () => {
    let countdown = { total: 30, remaining: 30 };
    countdown = applyTimerState(countdown, timer('preBreakWarning', 25));
    expect(countdown).toEqual({ total: 30, remaining: 25 });
    expect(applyTimerState(countdown, timer('working', 24))).toEqual({ total: 30, remaining: 24 });
    expect(applyTimerState(countdown, timer('working', 1500))).toBe(countdown);
    expect(applyTimerState(countdown, timer('shortBreak', 10))).toBe(countdown);
  });

  test('without settings the first value sets the total; until then the bar is full at 00:00', () => {
    const empty = { total: 0, remaining: 0 };
    expect(remainingPercent(empty)).toBe(100);
    expect(applyWarning(empty, { remainingSeconds: 25, kind: 'long' })).toEqual({ total: 25, remaining: 25 });
    expect(applyTimerState(empty, timer('preBreakWarning', 12))).toEqual({ total: 12, remaining: 12 });
    expect(remainingPercent({ total: 20, remaining: 5 })).toBe(25);
  });

  test.each([
    ['relaxed', ['skip', 'postpone1', 'postpone5']],
    ['balanced', ['postpone1', 'postpone5']],
    ['strict', []],
    [null, []]
  ] as const)('discipline %s shows %j', (discipline, buttons) => {
    expect(prebreakButtons(discipline)).toEqual(buttons);
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  test('polls every second and skips a poll while the one before still runs', async () => {
    vi.useFakeTimers();
    let finish: () => void = () => {};
    const poll = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const stop = startPolling(poll, 1000);
    expect(poll).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2000);
    expect(poll).toHaveBeenCalledTimes(1);
    finish();
    await vi.advanceTimersByTimeAsync(1000);
    expect(poll).toHaveBeenCalledTimes(2);
    stop();
    finish();
    await vi.advanceTimersByTimeAsync(5000);
    expect(poll).toHaveBeenCalledTimes(2);
  });
});

describe('light-break page', () => {
  test.each([
    ['?type=long&preview=true', true, true],
    ['?type=short&preview=1', false, false],
    ['?preview=TRUE', false, false],
    ['', false, false]
  ])('%s: long %s, preview %s', (query, isLong, preview) => {
    expect(lightBreakQuery(new URLSearchParams(query))).toEqual({ isLong, preview });
  });

  test('paused by activity only during a break held for the user working on', () => {
    expect(pausedByActivity(timer('shortBreak', 10, { isPaused: true, pauseReason: 'breakActivity' }))).toBe(true);
    expect(pausedByActivity(timer('longBreak', 10, { isPaused: true, pauseReason: 'manual' }))).toBe(false);
    expect(pausedByActivity(timer('working', 10, { isPaused: true, pauseReason: 'breakActivity' }))).toBe(false);
    expect(pausedByActivity(null)).toBe(false);
  });

  test('the bar fills as the break passes and stays empty without a total', () => {
    expect(elapsedPercent(timer('shortBreak', 300))).toBe(0);
    expect(elapsedPercent(timer('shortBreak', 75))).toBe(75);
    expect(elapsedPercent(timer('shortBreak', 0, { totalSeconds: 0 }))).toBe(0);
    expect(elapsedPercent(null)).toBe(0);
  });

  test.each([
    ['relaxed', false, { snooze: true, skip: true, strictNotice: false, closePreview: false, actionsDisabled: false }],
    ['balanced', false, { snooze: true, skip: false, strictNotice: false, closePreview: false, actionsDisabled: false }],
    ['strict', false, { snooze: false, skip: false, strictNotice: true, closePreview: false, actionsDisabled: false }],
    ['relaxed', true, { snooze: true, skip: true, strictNotice: false, closePreview: true, actionsDisabled: true }],
    [null, false, { snooze: false, skip: false, strictNotice: false, closePreview: false, actionsDisabled: false }]
  ] as const)('discipline %s, preview %s', (discipline, preview, actions) => {
    expect(lightBreakActions(discipline, preview)).toEqual(actions);
  });
});

describe('show hooks', () => {
  test('a show asked for before the page registered runs as soon as it does', () => {
    const target: Record<string, unknown> = { [BREAK_SHOW_HOOK.pending]: true };
    const show = vi.fn();
    registerShowHook(target, BREAK_SHOW_HOOK, show);
    expect(show).toHaveBeenCalledTimes(1);
    expect(target[BREAK_SHOW_HOOK.pending]).toBe(false);
  });

  test('the native side calls the hook; removing it leaves a newer one alone', () => {
    const target: Record<string, unknown> = {};
    const show = vi.fn();
    const remove = registerShowHook(target, POSTURE_SHOW_HOOK, show);
    expect(show).not.toHaveBeenCalled();
    target[POSTURE_SHOW_HOOK.pending] = true;
    (target[POSTURE_SHOW_HOOK.schedule] as () => void)();
    expect(show).toHaveBeenCalledTimes(1);
    expect(target[POSTURE_SHOW_HOOK.pending]).toBe(false);
    remove();
    expect(target[POSTURE_SHOW_HOOK.schedule]).toBeUndefined();
  });
});

describe('posture page', () => {
  test('stays up 600 ms when the settings lack the duration', () => {
    expect(flashDurationMs(null)).toBe(600);
    expect(flashDurationMs({})).toBe(600);
    expect(flashDurationMs({ postureFlashDurationMs: 50 })).toBe(50);
  });

  test('fades in, shows the window, stays, fades out and closes, falling back when the show fails', async () => {
    const steps: string[] = [];
    await runFlash({
      loadDurationMs: async () => (steps.push('settings'), 600),
      fadeIn: async () => void steps.push('fade in'),
      showWindow: () => (steps.push('show'), Promise.reject('no window')),
      showWindowFallback: async () => steps.push('show through the page interface'),
      fadeOut: () => void steps.push('fade out'),
      closeWindow: async () => steps.push('close'),
      wait: async (ms) => void steps.push(`wait ${ms}`)
    });
    expect(steps).toEqual([
      'settings',
      'fade in',
      'wait 16',
      'show',
      'show through the page interface',
      'wait 220',
      'wait 600',
      'fade out',
      'wait 220',
      'close'
    ]);
  });
});
