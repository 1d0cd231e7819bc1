import { describe, expect, it, test } from 'vitest';
import type { BreakRecord } from '$lib/commands';
import {
  AMBER,
  GREEN,
  MARGIN,
  PULSE_STEPS,
  RED,
  pulseScale,
  runningScores,
  streakTitle,
  trendColour,
  trendPath,
  trendPoints
} from './trend';

const record = (outcome: 'completed' | 'skipped'): BreakRecord => ({
  timestamp: '2026-12-17T08:00:00Z',
  breakType: 'short',
  outcome
});

describe('the trend graph', () => {
  it('scores completed breaks up and skipped ones down, and turns red when the last is lower', () => {
    const records = [record('completed'), record('skipped'), record('skipped')];
    expect(runningScores(records)).toEqual([1, 0, -1]);
    const points = trendPoints(records, 600, 200);
    // lo -1, hi 1: the range is 2 across a plot 130 high, 500 wide.
    expect(points.map((p) => [p.x, p.y])).toEqual([
      [40, 30],
      [290, 95],
      [540, 160]
    ]);
    expect(trendColour(points)).toBe(RED);
    expect(trendPath(points)).toBe('M 40 30 C 165 30 165 95 290 95 C 415 95 415 160 540 160');
  });

  it('draws one record as a point alone at the left margin', () => {
    const points = trendPoints([record('completed')], 350, 100);
    expect(points).toHaveLength(1);
    expect(points[0].x).toBe(MARGIN.left);
    expect(trendPath(points)).toBe('');
    expect(trendColour(points)).toBe(GREEN);
  });

  it('is amber when the score ends where it began', () => {
    expect(trendColour(trendPoints([record('completed'), record('skipped'), record('completed')], 600, 200))).toBe(
      AMBER
    );
    expect(trendColour(trendPoints([record('skipped'), record('completed')], 600, 200))).toBe(GREEN);
  });

  test.each([
    [0, 'overlay.trend.startStreak'],
    [1, 'overlay.trend.firstBreak'],
    [2, 'overlay.trend.keepGoing'],
    [3, 'overlay.trend.keepGoing'],
    [4, 'overlay.trend.onARoll'],
    [7, 'overlay.trend.onARoll'],
    [8, 'overlay.trend.amazing']
  ])('a streak of %i is titled %s', (streak, title) => {
    expect(streakTitle(streak)).toBe(title);
  });
});

describe('the pulse', () => {
  it('grows to 1.15 at half the cycle, easing in and out, and comes back the same way', () => {
    const scales = Array.from({ length: PULSE_STEPS + 1 }, (_, step) => pulseScale(step));
    expect(scales[0]).toBe(1);
    expect(scales[PULSE_STEPS / 2]).toBeCloseTo(1.15);
    expect(scales[PULSE_STEPS]).toBe(1);
    for (let step = 1; step < PULSE_STEPS; step++) {
      expect(scales[step]).toBeCloseTo(scales[PULSE_STEPS - step]);
    }
    // Slow at the ends, fast in the middle.
    expect(scales[1] - scales[0]).toBeLessThan(scales[6] - scales[5]);
  });
});
