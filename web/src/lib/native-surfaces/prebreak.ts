// The pre-break page's countdown and buttons, apart from the page itself.

import type { BreakDiscipline, BreakType, PreBreakWarning, TimerState } from '$lib/commands';

export interface Countdown {
  total: number;
  remaining: number;
}

/** "long" gives a long break; anything else counts as short. */
export function breakKindFrom(type: string | null): BreakType {
  return type === 'long' ? 'long' : 'short';
}

/** The countdown's start from the settings: the warning's length, 30 seconds when the settings lack it. */
export function countdownFromSettings(settings: { preBreakWarningSeconds?: number }): Countdown {
  const total = settings.preBreakWarningSeconds ?? 30;
  return { total, remaining: total };
}

function take(countdown: Countdown, remaining: number): Countdown {
  return { total: countdown.total === 0 ? remaining : countdown.total, remaining };
}

/** A timer state: taken during the warning, and during work only when it is not above the total. */
export function applyTimerState(countdown: Countdown, state: TimerState): Countdown {
  if (state.state === 'preBreakWarning') {
    return take(countdown, state.remainingSeconds);
  }
  if (state.state === 'working' && state.remainingSeconds <= countdown.total) {
    return take(countdown, state.remainingSeconds);
  }
  return countdown;
}

export function applyWarning(countdown: Countdown, warning: PreBreakWarning): Countdown {
  return take(countdown, warning.remainingSeconds);
}

/** The bar's fill in per cent: what remains of the total; full while the total is 0. */
export function remainingPercent(countdown: Countdown): number {
  if (countdown.total <= 0) {
    return 100;
  }
  return Math.min(100, Math.max(0, (countdown.remaining / countdown.total) * 100));
}

export type PrebreakButton = 'skip' | 'postpone1' | 'postpone5';

/** The buttons the discipline allows; none without settings. */
export function prebreakButtons(discipline: BreakDiscipline | null): PrebreakButton[] {
  switch (discipline) {
    case 'relaxed':
      return ['skip', 'postpone1', 'postpone5'];
    case 'balanced':
      return ['postpone1', 'postpone5'];
    default:
      return [];
  }
}

/**
 * Calls `poll` now and every `intervalMs`; a poll is skipped while the one before still runs. Answers the
 * function that stops polling.
 */
export function startPolling(poll: () => Promise<void>, intervalMs: number): () => void {
  let running = false;
  const run = () => {
    if (running) {
      return;
    }
    running = true;
    poll()
      .catch((error) => console.error('Failed to poll the timer state', error))
      .finally(() => {
        running = false;
      });
  };
  run();
  const timer = setInterval(run, intervalMs);
  return () => clearInterval(timer);
}
