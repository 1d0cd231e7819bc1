// What the mini panel shows, worked out from the timer state, the cycle settings and the day's progress:
// the time to the next short and long break, the time left before the daily limit, and a bar for each.

export interface PanelTimer {
  state: string;
  remainingSeconds: number;
  totalSeconds: number;
  breaksCompleted: number;
  isPaused: boolean;
}

export interface PanelCycle {
  workDurationMinutes: number;
  shortBreakMinutes: number;
  breaksUntilLong: number;
}

export interface PanelDaily {
  limitEnabled: boolean;
  remainingSeconds: number | null;
  progressPercentage: number | null;
}

export interface PanelValues {
  paused: boolean;
  shortProgress: number;
  longProgress: number;
  dailyProgress: number;
  timeToShort: number | null;
  timeToLong: number | null;
  dailyLeft: number | null;
}

const isWorking = (state: string) => state === 'working' || state === 'preBreakWarning';
const isBreak = (state: string) => state === 'shortBreak' || state === 'longBreak';
const capped = (value: number) => Math.min(value, 1);

export function panelValues(timer: PanelTimer | null, cycle: PanelCycle | null, daily: PanelDaily | null): PanelValues {
  const work = cycle ? cycle.workDurationMinutes * 60 : 0;
  const shortBreak = cycle ? cycle.shortBreakMinutes * 60 : 0;
  const cycleLength = cycle ? Math.max(cycle.breaksUntilLong, 1) : 1;

  let elapsed = 0;
  if (timer && isWorking(timer.state)) {
    elapsed = timer.totalSeconds - timer.remainingSeconds;
  } else if (timer && isBreak(timer.state)) {
    elapsed = timer.totalSeconds;
  }
  const completedInCycle = timer && cycle ? timer.breaksCompleted % cycleLength : 0;

  let timeToShort: number | null = null;
  let timeToLong: number | null = null;
  if (timer && cycle && timer.state !== 'dailyLimitReached') {
    const remaining = timer.remainingSeconds;
    const left = cycleLength - completedInCycle;
    if (isWorking(timer.state)) {
      timeToShort = remaining;
      timeToLong = remaining + (left - 1) * (work + shortBreak);
    } else if (timer.state === 'shortBreak') {
      timeToShort = remaining + work;
      timeToLong = remaining + (left - 1) * (work + shortBreak) + work;
    } else if (timer.state === 'longBreak') {
      timeToShort = remaining + work;
      timeToLong = remaining;
    } else {
      timeToShort = work;
      timeToLong = left * work + (left - 1) * shortBreak;
    }
  }

  const dailyCounts = daily !== null && daily.limitEnabled;
  return {
    paused: timer?.isPaused ?? false,
    shortProgress: work > 0 && cycle ? capped(elapsed / work) : 0,
    longProgress: work * cycleLength > 0 ? capped((work * completedInCycle + elapsed) / (work * cycleLength)) : 0,
    dailyProgress: dailyCounts && daily.progressPercentage !== null ? capped(daily.progressPercentage / 100) : 0,
    timeToShort,
    timeToLong,
    dailyLeft: dailyCounts ? daily.remainingSeconds : null
  };
}

function wholeSeconds(value: number): number {
  return Math.max(0, Math.round(value));
}

const pad = (value: number) => String(value).padStart(2, '0');

/** "05:00", "62:03"; "--" without a value. */
export function formatMinutesSeconds(value: number | null): string {
  if (value === null) {
    return '--';
  }
  const seconds = wholeSeconds(value);
  return `${pad(Math.floor(seconds / 60))}:${pad(seconds % 60)}`;
}

/** "1h 30m", "0h 0m"; "--" without a value. */
export function formatHoursMinutes(value: number | null): string {
  if (value === null) {
    return '--';
  }
  const seconds = wholeSeconds(value);
  return `${Math.floor(seconds / 3600)}h ${Math.floor((seconds % 3600) / 60)}m`;
}

/** A bar's fill in whole per cent. */
export const barWidth = (progress: number) => `${Math.round(progress * 100)}%`;

/** The buttons show only with `controls=1`. */
export function showsControls(search: URLSearchParams): boolean {
  return search.get('controls') === '1';
}
