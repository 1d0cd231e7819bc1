// The figures of the statistics section, worked out from the native records so the component only lays
// them out. Days are UTC dates ("%Y-%m-%d"), the form the statistics file files them under; a break
// belongs to the day its time stamp text begins with.

import { formatDuration, formatTime } from '$lib/commands/format';
import type { AppSettings, BreakRecord, DailyWorkSummary, TimerState, UserStatistics } from '$lib/commands';

/** The UTC date of a moment, as the statistics file writes days. */
export function utcDay(moment: Date): string {
  return moment.toISOString().slice(0, 10);
}

export function breaksOn(history: BreakRecord[], day: string): BreakRecord[] {
  return history.filter((record) => record.timestamp.startsWith(day));
}

const count = (records: BreakRecord[], outcome: BreakRecord['outcome']) =>
  records.filter((record) => record.outcome === outcome).length;

export interface Summary {
  currentStreak: number;
  longestStreak: number;
  totalCompleted: number;
  totalSkipped: number;
  /** Whole percent of all recorded breaks that were completed; 0 with none recorded. */
  completionRate: number;
  todayBreaks: BreakRecord[];
  todayCompleted: number;
  todaySkipped: number;
}

export function summarize(statistics: UserStatistics | null, today: string): Summary {
  const history = statistics?.breaks.history ?? [];
  const totalCompleted = count(history, 'completed');
  const totalSkipped = count(history, 'skipped');
  const recorded = totalCompleted + totalSkipped;
  const todayBreaks = breaksOn(history, today);
  return {
    currentStreak: statistics?.breaks.currentStreak ?? 0,
    longestStreak: statistics?.breaks.longestStreak ?? 0,
    totalCompleted,
    totalSkipped,
    completionRate: recorded === 0 ? 0 : Math.round((totalCompleted / recorded) * 100),
    todayBreaks,
    todayCompleted: count(todayBreaks, 'completed'),
    todaySkipped: count(todayBreaks, 'skipped')
  };
}

const clampPercent = (value: number) => Math.min(100, Math.max(0, value));

export interface Bar {
  /** How full the bar is drawn, 0 to 100. */
  fill: number;
  label: string;
}

export interface TimerProgress {
  badge: 'paused' | 'onBreak' | null;
  nextShort: Bar;
  nextLong: Bar;
}

type CycleSettings = Pick<AppSettings, 'workDurationMinutes' | 'shortBreakMinutes' | 'breaksUntilLong'>;

/** Where the running timer stands toward the next short and the next long break. */
export function timerProgress(timer: TimerState, settings: CycleSettings): TimerProgress {
  const work = settings.workDurationMinutes * 60;
  const short = settings.shortBreakMinutes * 60;
  const cycleLength = settings.breaksUntilLong;
  const remaining = timer.remainingSeconds;
  const onBreak = timer.state === 'shortBreak' || timer.state === 'longBreak';
  const working = timer.state === 'working';

  const shortProgress = working ? (work > 0 ? ((work - remaining) / work) * 100 : 0) : onBreak ? 100 : 0;
  const nextShort: Bar = {
    fill: clampPercent(shortProgress),
    label: working ? formatTime(remaining) : onBreak ? '--:--' : formatTime(work)
  };

  const done = cycleLength > 0 ? timer.breaksCompleted % cycleLength : 0;
  const left = cycleLength - done;
  let untilLong: number;
  if (working) {
    untilLong = remaining + (left - 1) * (work + short);
  } else if (timer.state === 'shortBreak') {
    untilLong = remaining + (left - 1) * (work + short) + work;
  } else {
    untilLong = left * work + (left - 1) * short;
  }
  const cycle = cycleLength * work + (cycleLength - 1) * short;
  const nextLong: Bar = {
    fill: cycle > 0 ? clampPercent(((cycle - untilLong) / cycle) * 100) : 0,
    label: formatTime(Math.max(0, untilLong))
  };

  const badge = timer.isPaused ? 'paused' : onBreak ? 'onBreak' : null;
  return { badge, nextShort, nextLong };
}

export interface DailyLimitProgress {
  fill: number;
  overtime: boolean;
  /** Whole percent of the limit worked, shown only in overtime. */
  percent: number;
  /** "worked / limit" as durations, shown while within the limit. */
  label: string;
}

export function dailyLimitProgress(limitHours: number, workedSeconds: number): DailyLimitProgress {
  const limit = limitHours * 3600;
  const percentage = limit > 0 ? (workedSeconds / limit) * 100 : 0;
  return {
    fill: clampPercent(percentage),
    overtime: percentage > 100,
    percent: Math.round(percentage),
    label: `${formatDuration(workedSeconds)} / ${formatDuration(limit)}`
  };
}

export const WEEKDAY_KEYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'] as const;

export interface WeekColumn {
  day: string;
  weekday: (typeof WEEKDAY_KEYS)[number];
  hours: number;
  /** The bar's height as a share of the bar area, 0 to 1. */
  height: number;
  completed: number;
  skipped: number;
}

/**
 * Seven columns from six days ago to today. Days are stepped back on the local calendar (so a change of
 * summer time does not skip or repeat one), and each is looked up by the UTC date of that moment.
 */
export function weekColumns(now: Date, workHistory: DailyWorkSummary[], history: BreakRecord[]): WeekColumn[] {
  const columns = [];
  for (let i = 6; i >= 0; i--) {
    const moment = new Date(now);
    moment.setDate(moment.getDate() - i);
    const day = utcDay(moment);
    const summary = workHistory.find((entry) => entry.date === day);
    const breaks = breaksOn(history, day);
    columns.push({
      day,
      weekday: WEEKDAY_KEYS[moment.getDay()],
      hours: (summary?.totalSeconds ?? 0) / 3600,
      height: 0,
      completed: count(breaks, 'completed'),
      skipped: count(breaks, 'skipped')
    });
  }
  const tallest = Math.max(...columns.map((column) => column.hours), 1);
  return columns.map((column) => ({ ...column, height: column.hours / tallest }));
}

export const ACHIEVEMENTS = [
  { id: 'firstBreak', icon: 'sprout' },
  { id: 'onFire', icon: 'flame' },
  { id: 'weekWarrior', icon: 'swords' },
  { id: 'marathon', icon: 'zap' },
  { id: 'perfectDay', icon: 'star' }
] as const;

export type AchievementId = (typeof ACHIEVEMENTS)[number]['id'];

/** A day counts toward the week warrior when it has breaks and at least 80 % of them were completed. */
function qualifies(breaks: BreakRecord[]): boolean {
  return breaks.length > 0 && count(breaks, 'completed') / breaks.length >= 0.8;
}

export function unlockedAchievements(
  statistics: UserStatistics,
  workHistory: DailyWorkSummary[]
): Record<AchievementId, boolean> {
  const history = statistics.breaks.history;
  const latestFirst = [...workHistory].sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  let run = 0;
  for (const summary of latestFirst) {
    if (!qualifies(breaksOn(history, summary.date))) break;
    run++;
  }
  return {
    firstBreak: count(history, 'completed') >= 1,
    onFire: statistics.breaks.currentStreak >= 5,
    weekWarrior: run >= 7,
    marathon: workHistory.some((summary) => summary.totalSeconds >= 4 * 3600),
    perfectDay: workHistory.some((summary) => {
      const breaks = breaksOn(history, summary.date);
      return breaks.length > 0 && count(breaks, 'skipped') === 0;
    })
  };
}
