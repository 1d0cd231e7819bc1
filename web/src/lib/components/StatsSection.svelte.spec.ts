import { cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setPageBridge } from '$lib/ipc';
import { loadLocale } from '$lib/i18n';
import { forgetHourCycle } from '$lib/i18n/clock';
import { fakeBridge } from '$lib/testing/fake-bridge';
import type { DailyWorkSummary, UserStatistics } from '$lib/commands';

const tracked = vi.hoisted(() => [] as string[]);
vi.mock('$lib/telemetry', () => ({ trackFrontendEvent: (event: string) => void tracked.push(event) }));

import StatsSection from './StatsSection.svelte';

// Clock times are shown in the local zone: pin it for this file.
vi.stubEnv('TZ', 'UTC');

// Thursday 17 December 2026, 15:00 UTC.
const NOW = new Date('2026-12-17T15:00:00Z');
let clock: Date;
const now = () => clock;

// A few days as the statistics file holds them: yesterday a long day with every break taken, today one
// skipped break and three sessions, the last one still open.
const STATISTICS: UserStatistics = {
  breaks: {
    history: [
      { timestamp: '2026-12-16T10:00:00Z', breakType: 'short', outcome: 'completed' },
      { timestamp: '2026-12-16T11:00:00Z', breakType: 'long', outcome: 'completed' },
      { timestamp: '2026-12-17T09:00:00Z', breakType: 'short', outcome: 'completed' },
      { timestamp: '2026-12-17T10:30:00Z', breakType: 'short', outcome: 'skipped' },
      { timestamp: '2026-12-17T11:45:00Z', breakType: 'long', outcome: 'completed' }
    ],
    currentStreak: 1,
    longestStreak: 6
  },
  dailyWork: [],
  activeSession: null
};
const TODAY: DailyWorkSummary = {
  date: '2026-12-17',
  sessions: [
    { startTime: '2026-12-17T08:30:00Z', endTime: '2026-12-17T10:30:00Z', durationSeconds: 7200 },
    { startTime: '2026-12-17T11:00:00Z', endTime: '2026-12-17T11:05:00Z', durationSeconds: 300 },
    { startTime: '2026-12-17T12:00:00Z', endTime: null, durationSeconds: 0 }
  ],
  totalSeconds: 7500
};
const HISTORY: DailyWorkSummary[] = [{ date: '2026-12-16', sessions: [], totalSeconds: 5 * 3600 }, TODAY];
const SETTINGS = {
  workDurationMinutes: 25,
  shortBreakMinutes: 5,
  breaksUntilLong: 4,
  dailyWorkLimitEnabled: true,
  dailyWorkLimitHours: 8
};
const EMPTY_TODAY: DailyWorkSummary = { date: '2026-12-17', sessions: [], totalSeconds: 0 };
const EMPTY: UserStatistics = {
  breaks: { history: [], currentStreak: 0, longestStreak: 0 },
  dailyWork: [EMPTY_TODAY],
  activeSession: null
};

// A loaded CI machine can take more than the default second to draw the section; every wait still ends
// well inside the test's own time limit.
configure({ asyncUtilTimeout: 4000 });

let bridge: ReturnType<typeof fakeBridge>;
let worked: number;

beforeEach(async () => {
  tracked.length = 0;
  clock = NOW;
  forgetHourCycle();
  bridge = fakeBridge();
  // A 12-hour system clock, unless a test says otherwise.
  bridge.answers.get_time_format = async () => ({ hourCycle: 'h12' });
  worked = 2 * 3600;
  bridge.answers.get_statistics = async () => STATISTICS;
  bridge.answers.get_work_history = async () => HISTORY;
  bridge.answers.get_today_work_summary = async () => TODAY;
  bridge.answers.get_settings = async () => SETTINGS;
  bridge.answers.get_daily_work_progress = async () => ({ workedSeconds: worked });
  await loadLocale('en-US');
});

afterEach(() => {
  cleanup();
  setPageBridge(null);
  vi.restoreAllMocks();
});

const card = (name: string) => document.querySelector(`[data-card="${name}"]`) as HTMLElement;
const text = (element: Element | null) => element?.textContent?.replace(/\s+/g, ' ').trim();
const unlocked = () =>
  [...document.querySelectorAll('[data-achievement].unlocked')].map((tile) => tile.getAttribute('data-achievement'));

async function renderLoaded() {
  render(StatsSection, { now });
  await screen.findByText('Weekly activity');
}

describe('the statistics section', () => {
  it('shows the figures of the stored statistics, and the running timer once it ticks', async () => {
    await renderLoaded();
    expect(bridge.sent('get_work_history')).toEqual([{ days: 30 }]);

    expect(text(card('streak'))).toBe('Streak 1 Best: 6');
    expect(text(card('today'))).toBe("Today's breaks 2/3 1 skipped");
    expect(text(card('work'))).toBe('Work today 2h 5m 3 sessions');
    expect(text(card('completion'))).toBe('Completion 80% 4 / 5 total');

    const todayColumn = document.querySelector('[data-day="2026-12-17"]') as HTMLElement;
    expect(text(todayColumn)).toBe('Thu');
    expect(todayColumn.querySelectorAll('.dot.completed')).toHaveLength(2);
    expect(todayColumn.querySelectorAll('.dot.skipped')).toHaveLength(1);
    const bars = [...document.querySelectorAll<HTMLElement>('.week .bar')].map((bar) => bar.style.height);
    expect(bars).toEqual(['0%', '0%', '0%', '0%', '0%', '100%', '41.66666666666667%']);

    const sessions = screen.getByText("Today's sessions").closest('section') as HTMLElement;
    expect([...sessions.querySelectorAll('li')].map(text)).toEqual([
      '3 12:00 PM – in progress 0m',
      '2 11:00 AM – 11:05 AM 5m',
      '1 08:30 AM – 10:30 AM 2h 0m'
    ]);
    const breaks = screen.getByText('Breaks today').closest('section') as HTMLElement;
    expect([...breaks.querySelectorAll('li')].map(text)).toEqual([
      'Long break 11:45 AM Completed',
      'Short break 10:30 AM skipped',
      'Short break 09:00 AM Completed'
    ]);
    expect(unlocked()).toEqual(['firstBreak', 'marathon', 'perfectDay']);

    // No timer state is asked for: the card waits for the first tick.
    expect(screen.queryByText('Current session')).toBeNull();
    await waitFor(() => expect(bridge.listening('timer-update')).toBe(true));
    worked = 9 * 3600;
    bridge.emit('timer-update', {
      state: 'working',
      remainingSeconds: 600,
      totalSeconds: 1500,
      breaksCompleted: 5,
      isPaused: false,
      pauseReason: null
    });
    await screen.findByText('Overtime (113%)');
    expect(text(document.querySelector('[data-bar="short"] .figure'))).toBe('10:00');
    expect(text(document.querySelector('[data-bar="long"] .figure'))).toBe('70:00');
    expect(bridge.sent('get_daily_work_progress')).toHaveLength(2);
  });

  // Clock times take the system's clock whatever the language, and the language's words.
  it.each([
    ['en-US', 'h23', 'Weekly activity', 'Work today 5m 1 session', 'Completion 80% 4 / 5 total', 'Overtime (113%)', '1 11:00 – 11:05 5m'],
    ['en-US', 'h12', 'Weekly activity', 'Work today 5m 1 session', 'Completion 80% 4 / 5 total', 'Overtime (113%)', '1 11:00 AM – 11:05 AM 5m'],
    ['es-ES', 'h23', 'Actividad semanal', 'Trabajo de hoy 5m 1 sesión', 'Cumplimiento 80 % 4 / 5 en total', 'Horas extra (113 %)', '1 11:00 – 11:05 5m'],
    ['es-ES', 'h12', 'Actividad semanal', 'Trabajo de hoy 5m 1 sesión', 'Cumplimiento 80 % 4 / 5 en total', 'Horas extra (113 %)', '1 11:00 a. m. – 11:05 a. m. 5m']
  ])('writes counts, percentages and clock times as %s writes them on the %s clock', async (tag, cycle, heading, work, completion, overtime, session) => {
    bridge.answers.get_time_format = async () => ({ hourCycle: cycle });
    await loadLocale(tag);
    worked = 9 * 3600;
    bridge.answers.get_today_work_summary = async () => ({ ...TODAY, sessions: [TODAY.sessions[1]], totalSeconds: 300 });
    render(StatsSection, { now });
    await screen.findByText(heading);
    expect(text(card('work'))).toBe(work);
    expect(text(card('completion'))).toBe(completion);
    await waitFor(() => expect(text(document.querySelector('li.session'))).toBe(session));
    await waitFor(() => expect(bridge.listening('timer-update')).toBe(true));
    bridge.emit('timer-update', { state: 'working', remainingSeconds: 600, totalSeconds: 1500, breaksCompleted: 0, isPaused: false, pauseReason: null });
    await waitFor(() => expect(text(document.querySelector('[data-bar="limit"] .figure'))).toBe(overtime));
  });

  it('shows zeros, empty lists and locked achievements for an empty history', async () => {
    bridge.answers.get_statistics = async () => EMPTY;
    bridge.answers.get_work_history = async () => [EMPTY_TODAY];
    bridge.answers.get_today_work_summary = async () => EMPTY_TODAY;
    await renderLoaded();
    expect(text(card('streak'))).toBe('Streak 0 Best: 0');
    expect(text(card('today'))).toBe("Today's breaks 0/0 All completed");
    expect(text(card('completion'))).toBe('Completion 0% 0 / 0 total');
    expect(screen.getByText('No work sessions today')).toBeTruthy();
    expect(screen.getByText('No breaks yet today')).toBeTruthy();
    expect(document.querySelectorAll('.week .dot')).toHaveLength(0);
    expect(document.querySelectorAll('[data-achievement]')).toHaveLength(5);
    expect(unlocked()).toEqual([]);
  });

  it('keeps empty figures and shows no achievement tiles when the load fails, and still follows the timer', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.answers.get_work_history = () => Promise.reject('statistics store is busy');
    await renderLoaded();
    expect(errors).toHaveBeenCalledWith('Failed to load statistics:', 'statistics store is busy');
    // One failed answer keeps all five out: the figures stay at what the section had.
    expect(text(card('today'))).toBe("Today's breaks 0/0 All completed");
    expect(text(card('work'))).toBe('Work today 0m 0 sessions');
    expect(document.querySelectorAll('[data-achievement]')).toHaveLength(0);
    await waitFor(() => expect(bridge.listening('timer-update')).toBe(true));
  });

  it('moves on to the new day at the first timer tick after midnight', async () => {
    await renderLoaded();
    await waitFor(() => expect(bridge.listening('timer-update')).toBe(true));
    clock = new Date('2026-12-18T00:00:05Z');
    bridge.emit('timer-update', {
      state: 'working',
      remainingSeconds: 900,
      totalSeconds: 1500,
      breaksCompleted: 0,
      isPaused: false,
      pauseReason: null
    });
    await screen.findByText('No breaks yet today');
    expect(text(card('today'))).toBe("Today's breaks 0/0 All completed");
    const days = [...document.querySelectorAll('[data-day]')].map((column) => column.getAttribute('data-day'));
    expect(days.at(-1)).toBe('2026-12-18');
  });

  it('loads again when its window is shown again', async () => {
    await renderLoaded();
    bridge.answers.get_statistics = async () => EMPTY;
    bridge.answers.get_today_work_summary = async () => EMPTY_TODAY;
    document.dispatchEvent(new Event('visibilitychange'));
    await waitFor(() => expect(text(card('streak'))).toBe('Streak 0 Best: 0'));
    expect(bridge.sent('get_statistics')).toHaveLength(2);
    expect(bridge.sent('get_work_history')).toEqual([{ days: 30 }, { days: 30 }]);
  });

  it('resets after confirmation, sends the usage event and loads again; a failed reset keeps the dialog', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await renderLoaded();
    // Role queries over the whole section are slow in jsdom; the dialog is found by its role once and
    // its buttons by their text inside it.
    const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
    const button = (name: string) => within(dialog()!).getByText(name).closest('button') as HTMLButtonElement;
    const open = () => fireEvent.click(screen.getByText('Reset statistics').closest('button')!);

    await open();
    expect(screen.getByRole('dialog', { name: 'Reset statistics?' })).toBeTruthy();
    await fireEvent.click(button('Cancel'));
    expect(dialog()).toBeNull();
    await open();
    await fireEvent.click(dialog()!.parentElement!);
    expect(dialog()).toBeNull();

    await open();
    bridge.answers.reset_statistics = () => Promise.reject('disk full');
    await fireEvent.click(button('Reset'));
    await waitFor(() => expect(errors).toHaveBeenCalledWith('Failed to reset statistics:', 'disk full'));
    expect(dialog()).not.toBeNull();
    expect(button('Reset').disabled).toBe(false);
    expect(tracked).toEqual([]);

    let finish!: () => void;
    bridge.answers.reset_statistics = () => new Promise((resolve) => (finish = () => resolve(null)));
    bridge.answers.get_statistics = async () => EMPTY;
    bridge.answers.get_today_work_summary = async () => EMPTY_TODAY;
    await fireEvent.click(button('Reset'));
    const buttons = [...dialog()!.querySelectorAll('button')];
    expect(buttons.map((each) => [text(each), each.disabled])).toEqual([
      ['Cancel', true],
      ['...', true]
    ]);
    finish();
    await waitFor(() => expect(dialog()).toBeNull());
    expect(bridge.sent('reset_statistics')).toHaveLength(2);
    expect(tracked).toEqual(['stats_reset']);
    expect(bridge.sent('get_statistics')).toHaveLength(2);
    expect(text(card('streak'))).toBe('Streak 0 Best: 0');
    expect(text(card('work'))).toBe('Work today 0m 0 sessions');
  });
});
