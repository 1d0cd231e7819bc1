// The trend graph's drawing: a running score of the last breaks (completed +1, skipped −1) scaled into
// the drawing with fixed margins, joined by smooth curves.

import type { BreakOutcome, BreakRecord } from '$lib/commands';

export const MARGIN = { top: 30, right: 60, bottom: 40, left: 40 } as const;

export const GREEN = '#4ade80';
export const RED = '#f87171';
export const AMBER = '#fbbf24';

export interface TrendPoint {
  x: number;
  y: number;
  score: number;
  outcome: BreakOutcome;
}

/** The score after each record, oldest first. */
export function runningScores(records: BreakRecord[]): number[] {
  let score = 0;
  return records.map((record) => (score += record.outcome === 'completed' ? 1 : -1));
}

export function trendPoints(records: BreakRecord[], width: number, height: number): TrendPoint[] {
  const scores = runningScores(records);
  const plotWidth = width - MARGIN.left - MARGIN.right;
  const plotHeight = height - MARGIN.top - MARGIN.bottom;
  const lo = Math.min(...scores, 0);
  const hi = Math.max(...scores, 1);
  const range = Math.max(hi - lo, 1);
  const steps = Math.max(scores.length, 2) - 1;
  return scores.map((score, i) => ({
    x: MARGIN.left + (i / steps) * plotWidth,
    y: MARGIN.top + plotHeight - ((score - lo) / range) * plotHeight,
    score,
    outcome: records[i].outcome
  }));
}

/** Cubic segments whose control points both lie at the horizontal midpoint. */
export function trendPath(points: TrendPoint[]): string {
  if (points.length < 2) {
    return '';
  }
  let path = `M ${points[0].x} ${points[0].y}`;
  for (let i = 1; i < points.length; i++) {
    const from = points[i - 1];
    const to = points[i];
    const mid = (from.x + to.x) / 2;
    path += ` C ${mid} ${from.y} ${mid} ${to.y} ${to.x} ${to.y}`;
  }
  return path;
}

export function trendColour(points: TrendPoint[]): string {
  if (points.length < 2) {
    return GREEN;
  }
  const first = points[0].score;
  const last = points[points.length - 1].score;
  return last > first ? GREEN : last < first ? RED : AMBER;
}

export function streakTitle(streak: number): string {
  if (streak <= 0) return 'overlay.trend.startStreak';
  if (streak === 1) return 'overlay.trend.firstBreak';
  if (streak <= 3) return 'overlay.trend.keepGoing';
  if (streak <= 7) return 'overlay.trend.onARoll';
  return 'overlay.trend.amazing';
}

/** The last point's pulse: a two-second cycle drawn in this many steps. */
export const PULSE_STEPS = 24;
export const PULSE_PERIOD_MS = 2000;

/**
 * The last point's scale at `step` of the pulse's cycle: up to 1.15 and back, easing in and out. Steps
 * of the cycle move the point's edge by a tenth of a pixel or so, which looks as smooth as a frame-rate
 * animation, and the page is drawn 12 times a second instead of at the frame rate.
 */
export function pulseScale(step: number): number {
  const phase = (((step % PULSE_STEPS) + PULSE_STEPS) % PULSE_STEPS) / PULSE_STEPS;
  const half = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
  const eased = half * half * (3 - 2 * half);
  return 1 + 0.15 * eased;
}
