import { describe, expect, test } from 'vitest';
import {
  barWidth,
  formatHoursMinutes,
  formatMinutesSeconds,
  panelValues,
  showsControls,
  type PanelCycle,
  type PanelTimer
} from './mini-panel';

const cycle: PanelCycle = { workDurationMinutes: 25, shortBreakMinutes: 5, breaksUntilLong: 4 };
const timer = (state: string, remainingSeconds: number, totalSeconds: number, breaksCompleted: number): PanelTimer => ({
  state,
  remainingSeconds,
  totalSeconds,
  breaksCompleted,
  isPaused: false
});

describe('panelValues', () => {
  test.each([
    ['working', timer('working', 300, 1500, 1), { timeToShort: 300, timeToLong: 3900, shortProgress: 0.8, longProgress: 0.45 }],
    ['pre-break warning counts as working', timer('preBreakWarning', 300, 1500, 1), { timeToShort: 300, timeToLong: 3900 }],
    ['short break', timer('shortBreak', 120, 300, 1), { timeToShort: 1620, timeToLong: 5220, shortProgress: 0.2, longProgress: 0.3 }],
    ['long break', timer('longBreak', 200, 900, 4), { timeToShort: 1700, timeToLong: 200, shortProgress: 0.6 }],
    ['idle', timer('idle', 0, 0, 0), { timeToShort: 1500, timeToLong: 4 * 1500 + 3 * 300, shortProgress: 0, longProgress: 0 }],
    ['posture marker', timer('postureReminder', 10, 10, 2), { timeToShort: 1500, timeToLong: 2 * 1500 + 300 }],
    ['daily limit', timer('dailyLimitReached', 0, 0, 2), { timeToShort: null, timeToLong: null, shortProgress: 0, longProgress: 0.5 }],
    ['elapsed past the work length is capped', timer('working', 0, 3000, 0), { shortProgress: 1 }]
  ])('%s', (_name, state, expected) => {
    expect(panelValues(state, cycle, null)).toMatchObject(expected);
  });

  test('breaksUntilLong 0 counts as 1', () => {
    const values = panelValues(timer('working', 100, 1500, 3), { ...cycle, breaksUntilLong: 0 }, null);
    expect(values.timeToLong).toBe(100);
    expect(values.longProgress).toBeCloseTo(1400 / 1500);
  });

  test('without answers everything is empty', () => {
    expect(panelValues(null, null, null)).toEqual({
      paused: false,
      shortProgress: 0,
      longProgress: 0,
      dailyProgress: 0,
      timeToShort: null,
      timeToLong: null,
      dailyLeft: null
    });
    expect(panelValues(timer('working', 300, 1500, 1), null, null).timeToShort).toBeNull();
  });

  test('the daily row follows the limit', () => {
    expect(panelValues(null, cycle, { limitEnabled: true, remainingSeconds: 5400, progressPercentage: 81.25 })).toMatchObject({
      dailyLeft: 5400,
      dailyProgress: 0.8125
    });
    expect(panelValues(null, cycle, { limitEnabled: true, remainingSeconds: 0, progressPercentage: 140 }).dailyProgress).toBe(1);
    expect(panelValues(null, cycle, { limitEnabled: false, remainingSeconds: 5400, progressPercentage: 50 })).toMatchObject({
      dailyLeft: null,
      dailyProgress: 0
    });
    expect(panelValues(null, cycle, { limitEnabled: true, remainingSeconds: null, progressPercentage: null })).toMatchObject({
      dailyLeft: null,
      dailyProgress: 0
    });
  });

  test('paused follows isPaused', () => {
    expect(panelValues({ ...timer('working', 1, 2, 0), isPaused: true }, cycle, null).paused).toBe(true);
  });
});

describe('formats', () => {
  test.each([
    [null, '--'],
    [5, '00:05'],
    [1500, '25:00'],
    [3723, '62:03'],
    [4.6, '00:05'],
    [-3, '00:00']
  ])('minutes and seconds of %s', (value, text) => {
    expect(formatMinutesSeconds(value)).toBe(text);
  });

  test.each([
    [null, '--'],
    [0, '0h 0m'],
    [5400, '1h 30m'],
    [43500, '12h 5m'],
    [-60, '0h 0m']
  ])('hours and minutes of %s', (value, text) => {
    expect(formatHoursMinutes(value)).toBe(text);
  });

  test('bar width', () => {
    expect(barWidth(0.456)).toBe('46%');
    expect(barWidth(1)).toBe('100%');
  });

  test.each([
    ['controls=1', true],
    ['controls=0', false],
    ['controls=true', false],
    ['', false]
  ])('controls with "%s"', (search, shown) => {
    expect(showsControls(new URLSearchParams(search))).toBe(shown);
  });
});
