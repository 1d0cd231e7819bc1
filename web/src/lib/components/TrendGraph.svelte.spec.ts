import { cleanup, configure, render, screen, waitFor } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setPageBridge } from '$lib/ipc';
import { loadLocale } from '$lib/i18n';
import { fakeBridge } from '$lib/testing/fake-bridge';
import type { BreakRecord } from '$lib/commands';
import TrendGraph from './TrendGraph.svelte';

const statistics = (currentStreak: number) => ({
  breaks: { history: [], currentStreak, longestStreak: 9 },
  dailyWork: []
});
const record = (outcome: BreakRecord['outcome']): BreakRecord => ({
  timestamp: '2026-12-17T09:00:00Z',
  breakType: 'short',
  outcome
});

// A loaded CI machine can take more than the default second to draw the section; every wait still ends
// well inside the test's own time limit.
configure({ asyncUtilTimeout: 4000 });

let bridge: ReturnType<typeof fakeBridge>;

beforeEach(async () => {
  bridge = fakeBridge();
  await loadLocale('en-US');
});

afterEach(() => {
  cleanup();
  setPageBridge(null);
  vi.restoreAllMocks();
});

describe('the trend graph', () => {
  it('asks for its last breaks and, without any, invites a first break', async () => {
    bridge.answers.get_recent_breaks = async () => [];
    bridge.answers.get_statistics = async () => statistics(0);
    render(TrendGraph, { maxPoints: 10, width: 350, height: 100 });
    await screen.findByText('No breaks recorded yet');
    expect(bridge.sent('get_recent_breaks')).toEqual([{ count: 10 }]);
    expect(screen.getByText('Start your streak')).toBeTruthy();
    expect(screen.getByText('Take this break to begin')).toBeTruthy();
    expect(document.querySelector('circle')).toBeNull();
    expect(screen.queryByText(/🔥/)).toBeNull();
  });

  it('draws a point per break, the last one larger, with the streak in its badge', async () => {
    bridge.answers.get_recent_breaks = async () => [record('completed'), record('skipped'), record('completed')];
    bridge.answers.get_statistics = async () => statistics(4);
    render(TrendGraph, {});
    await screen.findByText('🔥 4');
    const points = [...document.querySelectorAll('circle.point')];
    expect(points.map((point) => point.getAttribute('r'))).toEqual(['5', '5', '8']);
    expect(document.querySelectorAll('path.curve')).toHaveLength(1);
  });

  it('pulses the last point on a timer of its own that ends with the graph', async () => {
    bridge.answers.get_recent_breaks = async () => [record('completed'), record('completed')];
    bridge.answers.get_statistics = async () => statistics(2);
    vi.useFakeTimers();
    try {
      const graph = render(TrendGraph, {});
      await vi.advanceTimersByTimeAsync(0);
      expect(screen.getByText('🔥 2')).toBeTruthy();
      const last = () => document.querySelectorAll<SVGCircleElement>('circle.point')[1];
      expect(last().style.transform).toBe('scale(1)');
      // Half a cycle after the fade-in: the point at its largest.
      await vi.advanceTimersByTimeAsync(400 + 1000);
      expect(last().style.transform).toBe('scale(1.15)');

      graph.unmount();
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });

  it('logs a failed load and shows the empty drawing', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.answers.get_recent_breaks = () => Promise.reject('store unavailable');
    bridge.answers.get_statistics = async () => statistics(2);
    render(TrendGraph, {});
    await waitFor(() => expect(errors).toHaveBeenCalledWith('Failed to load break statistics:', 'store unavailable'));
    await screen.findByText('No breaks recorded yet');
  });
});
