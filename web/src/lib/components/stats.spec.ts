import { afterEach, describe, expect, it, test, vi } from 'vitest';
import type { BreakRecord, DailyWorkSummary, TimerState, UserStatistics } from '$lib/commands';
import { dailyLimitProgress, summarize, timerProgress, unlockedAchievements, weekColumns } from './stats';

const CYCLE = { workDurationMinutes: 25, shortBreakMinutes: 5, breaksUntilLong: 4 };

const timer = (state: TimerState['state'], remainingSeconds: number, breaksCompleted: number, isPaused = false) =>
  ({ state, remainingSeconds, totalSeconds: 1500, breaksCompleted, isPaused, pauseReason: null }) as TimerState;

const record = (timestamp: string, outcome: BreakRecord['outcome'], breakType: BreakRecord['breakType'] = 'short') =>
  ({ timestamp, breakType, outcome }) as BreakRecord;

const day = (date: string, totalSeconds = 3600): DailyWorkSummary => ({ date, sessions: [], totalSeconds });

const stats = (history: BreakRecord[], currentStreak = 0, longestStreak = 0): UserStatistics => ({
  breaks: { history, currentStreak, longestStreak },
  dailyWork: [],
  activeSession: null
});

describe('the running timer card', () => {
  test.each([
    // state, remaining, completed, paused -> short label, short fill, long label, long fill (of a 6900 s cycle), badge
    ['working', 600, 5, false, '10:00', 60, '70:00', ((6900 - 4200) / 6900) * 100, null],
    // On a short break the long break is a work period further off than while working.
    ['shortBreak', 120, 1, false, '--:--', 100, '87:00', ((6900 - 5220) / 6900) * 100, 'onBreak'],
    ['longBreak', 300, 4, false, '--:--', 100, '115:00', 0, 'onBreak'],
    ['idle', 0, 2, false, '25:00', 0, '55:00', ((6900 - 3300) / 6900) * 100, null],
    ['working', 1500, 0, true, '25:00', 0, '115:00', 0, 'paused'],
    // A postponed period can hold more than one work period: the bar stays empty rather than negative.
    ['working', 1800, 3, false, '30:00', 0, '30:00', ((6900 - 1800) / 6900) * 100, null]
  ] as const)(
    '%s with %i s left after %i breaks (paused %s)',
    (state, remaining, completed, paused, shortLabel, shortFill, longLabel, longFill, badge) => {
      const progress = timerProgress(timer(state, remaining, completed, paused), CYCLE);
      expect(progress.nextShort).toEqual({ label: shortLabel, fill: shortFill });
      expect(progress.nextLong.label).toBe(longLabel);
      expect(progress.nextLong.fill).toBeCloseTo(longFill, 6);
      expect(progress.badge).toBe(badge);
    }
  );

  test.each([
    // limit hours, worked seconds -> overtime, fill, percent, label
    [8, 9 * 3600, true, 100, 113, '9h 0m / 8h 0m'],
    [8, 8 * 3600, false, 100, 100, '8h 0m / 8h 0m'],
    [8, 2 * 3600 + 30 * 60, false, 31.25, 31, '2h 30m / 8h 0m'],
    [0, 3600, false, 0, 0, '1h 0m / 0m']
  ])('a limit of %s h with %i s worked', (hours, worked, overtime, fill, percent, label) => {
    expect(dailyLimitProgress(hours, worked)).toEqual({ overtime, fill, percent, label });
  });
});

describe('the summary figures', () => {
  it('are all zero for an empty history, which counts as all completed', () => {
    expect(summarize(stats([]), '2026-12-17')).toEqual({
      currentStreak: 0,
      longestStreak: 0,
      totalCompleted: 0,
      totalSkipped: 0,
      completionRate: 0,
      todayBreaks: [],
      todayCompleted: 0,
      todaySkipped: 0
    });
    expect(summarize(null, '2026-12-17').completionRate).toBe(0);
  });

  it('count today by the UTC date the time stamp begins with, and round the completion rate', () => {
    const history = [
      record('2026-12-16T23:30:00Z', 'completed'),
      record('2026-12-17T08:00:00Z', 'completed'),
      record('2026-12-17T09:00:00Z', 'skipped', 'long')
    ];
    const summary = summarize(stats(history, 0, 2), '2026-12-17');
    expect(summary.todayBreaks).toEqual(history.slice(1));
    expect([summary.todayCompleted, summary.todaySkipped]).toEqual([1, 1]);
    expect([summary.totalCompleted, summary.totalSkipped, summary.completionRate]).toEqual([2, 1, 67]);
    expect(summary.longestStreak).toBe(2);
  });
});

describe('the weekly chart', () => {
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it('files a break at 23:30 UTC under its UTC date whatever the local zone, labelled by the local weekday', () => {
    vi.stubEnv('TZ', 'America/New_York');
    // 22:00 on Wednesday 16 December in New York, already Thursday the 17th in UTC.
    const now = new Date('2026-12-17T03:00:00Z');
    const history = [
      record('2026-12-16T23:30:00Z', 'completed'),
      record('2026-12-16T12:00:00Z', 'skipped'),
      ...Array.from({ length: 7 }, () => record('2026-12-17T01:00:00Z', 'completed'))
    ];
    const columns = weekColumns(now, [day('2026-12-17', 1800), day('2026-12-15', 7200), day('2026-12-01', 99999)], history);
    expect(columns.map((c) => c.day)).toEqual([
      '2026-12-11',
      '2026-12-12',
      '2026-12-13',
      '2026-12-14',
      '2026-12-15',
      '2026-12-16',
      '2026-12-17'
    ]);
    expect(columns.map((c) => c.weekday)).toEqual([
      'thursday',
      'friday',
      'saturday',
      'sunday',
      'monday',
      'tuesday',
      'wednesday'
    ]);
    expect(columns[5]).toMatchObject({ completed: 1, skipped: 1, hours: 0, height: 0 });
    // The dots stop at five in the component; the count itself is whole.
    expect(columns[6]).toMatchObject({ completed: 7, skipped: 0, hours: 0.5, height: 0.25 });
    expect(columns[4]).toMatchObject({ hours: 2, height: 1 });
  });

  it('scales against at least one hour, so a short day is not drawn full height', () => {
    const columns = weekColumns(new Date('2026-12-17T12:00:00Z'), [day('2026-12-17', 900)], []);
    expect(columns[6].height).toBe(0.25);
  });
});

describe('the achievements', () => {
  // Seven days that each qualify for the week warrior: 4 of 5 completed is exactly 80 %.
  const week = ['2026-12-10', '2026-12-11', '2026-12-12', '2026-12-13', '2026-12-14', '2026-12-15', '2026-12-16'];
  const fourOfFive = (date: string) => [
    ...Array.from({ length: 4 }, (_, i) => record(`${date}T0${i + 1}:00:00Z`, 'completed')),
    record(`${date}T06:00:00Z`, 'skipped')
  ];
  const qualifyingHistory = week.flatMap(fourOfFive);

  it('are all locked for an empty history', () => {
    expect(unlockedAchievements(stats([]), [])).toEqual({
      firstBreak: false,
      onFire: false,
      weekWarrior: false,
      marathon: false,
      perfectDay: false
    });
  });

  it('unlock the week warrior after seven qualifying days counted back from the latest', () => {
    // Stored out of order on purpose: the walk goes by date.
    const history = [...week].reverse().map((date) => day(date));
    expect(unlockedAchievements(stats(qualifyingHistory), history).weekWarrior).toBe(true);
    expect(unlockedAchievements(stats(qualifyingHistory), history.slice(1)).weekWarrior).toBe(false);
  });

  it('do not unlock the week warrior when the latest day has no breaks or falls under 80 %', () => {
    const history = week.map((date) => day(date));
    const withEmptyLatest = [...history, day('2026-12-17')];
    expect(unlockedAchievements(stats(qualifyingHistory), withEmptyLatest).weekWarrior).toBe(false);
    const threeOfFour = [
      ...qualifyingHistory,
      ...['01', '02', '03'].map((h) => record(`2026-12-17T${h}:00:00Z`, 'completed')),
      record('2026-12-17T04:00:00Z', 'skipped')
    ];
    expect(unlockedAchievements(stats(threeOfFour), withEmptyLatest).weekWarrior).toBe(false);
  });

  it('unlock the others by their own rule', () => {
    const history = [record('2026-12-16T09:00:00Z', 'skipped'), record('2026-12-17T09:00:00Z', 'completed')];
    const days = [day('2026-12-16', 4 * 3600 - 1), day('2026-12-17', 60)];
    expect(unlockedAchievements(stats(history, 4), days)).toMatchObject({
      firstBreak: true,
      onFire: false,
      marathon: false,
      perfectDay: true
    });
    const longDay = [day('2026-12-16', 4 * 3600)];
    expect(unlockedAchievements(stats(history.slice(0, 1), 5), longDay)).toMatchObject({
      firstBreak: false,
      onFire: true,
      marathon: true,
      perfectDay: false
    });
  });
});
