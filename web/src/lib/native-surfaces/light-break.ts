// The light-break page's state rules, apart from the page itself.

import type { BreakDiscipline, TimerState } from '$lib/commands';

/** `type` "long" gives a long break; the page is a preview exactly when `preview` is "true". */
export function lightBreakQuery(params: URLSearchParams): { isLong: boolean; preview: boolean } {
  return { isLong: params.get('type') === 'long', preview: params.get('preview') === 'true' };
}

/** The break is held because the user keeps working. */
export function pausedByActivity(state: TimerState | null): boolean {
  return (
    state !== null &&
    (state.state === 'shortBreak' || state.state === 'longBreak') &&
    state.isPaused &&
    state.pauseReason === 'breakActivity'
  );
}

/** The share of the break that has passed, in per cent; empty while the total is 0. */
export function elapsedPercent(state: TimerState | null): number {
  if (state === null || state.totalSeconds <= 0) {
    return 0;
  }
  const elapsed = (state.totalSeconds - state.remainingSeconds) / state.totalSeconds;
  return Math.min(100, Math.max(0, elapsed * 100));
}

export interface LightBreakActions {
  snooze: boolean;
  skip: boolean;
  strictNotice: boolean;
  closePreview: boolean;
  /** In a preview the three actions are shown but take no clicks. */
  actionsDisabled: boolean;
}

/** Taking the full break is always offered; the rest follows the discipline, and nothing without settings. */
export function lightBreakActions(discipline: BreakDiscipline | null, preview: boolean): LightBreakActions {
  return {
    snooze: discipline === 'relaxed' || discipline === 'balanced',
    skip: discipline === 'relaxed',
    strictNotice: discipline === 'strict',
    closePreview: preview,
    actionsDisabled: preview
  };
}
