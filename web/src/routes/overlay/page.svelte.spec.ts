import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadLocale } from '$lib/i18n';
import { forgetHourCycle } from '$lib/i18n/clock';
import { endPageTest, fakeBridge, fakeWindow } from '$lib/testing/fake-bridge';
import type { AppSettings, TimerState } from '$lib/commands';
import Page from './+page.svelte';

function timer(overrides: Partial<TimerState> = {}): TimerState {
  return {
    state: 'shortBreak',
    remainingSeconds: 125,
    totalSeconds: 300,
    breaksCompleted: 0,
    isPaused: false,
    pauseReason: null,
    ...overrides
  };
}

function settings(overrides: Partial<AppSettings> = {}): AppSettings {
  return { theme: 'forest', customBackgroundPath: null, breakDiscipline: 'relaxed', ...overrides } as AppSettings;
}

let bridge: ReturnType<typeof fakeBridge>;
let windowCalls: string[];

function openAt(route: string) {
  window.history.replaceState({}, '', route);
  return render(Page);
}

function buttonTexts(): string[] {
  return screen.queryAllByRole('button').map((button) => button.textContent?.trim() ?? '');
}

// The content is shown once the show sequence has ended.
async function shown() {
  await waitFor(() => expect(document.querySelector('main.content')?.classList.contains('visible')).toBe(true));
}

beforeEach(async () => {
  forgetHourCycle();
  bridge = fakeBridge();
  windowCalls = fakeWindow('overlay-1');
  // Pictures load at once and frames come at once in these tests.
  vi.stubGlobal(
    'Image',
    class {
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      set src(_url: string) {
        queueMicrotask(() => this.onload?.());
      }
    }
  );
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => setTimeout(() => callback(0), 0));
  bridge.answers.get_settings = async () => settings();
  bridge.answers.get_timer_state = async () => timer();
  bridge.answers.get_recent_breaks = async () => [];
  bridge.answers.get_statistics = async () => ({ breaks: { history: [], currentStreak: 0, longestStreak: 0 } });
  await loadLocale('en-US');
});

afterEach(() => {
  endPageTest();
  vi.unstubAllGlobals();
  delete (window as unknown as Record<string, unknown>).__halcyraScheduleShow;
  delete (window as unknown as Record<string, unknown>).__halcyraPendingShow;
});

describe('the break screen', () => {
  it('shows the break, then its window, then follows the timer', async () => {
    openAt('/overlay?theme=ocean');
    await shown();

    expect(screen.getByRole('heading').textContent).toBe('Take a Short Break');
    expect(screen.getByTestId('countdown').textContent).toBe('02:05');
    expect(windowCalls).toEqual(['show']);
    expect(bridge.sent('activate_overlay_window')).toEqual([{ windowLabel: 'overlay-1' }]);
    // The test window is 1024 x 768: the screen-sized copy of the picture covers it.
    expect(document.querySelector<HTMLElement>('.overlay')?.style.backgroundImage).toContain('/backgrounds/ocean-1920.jpg');

    await waitFor(() => expect(bridge.listening('timer-update')).toBe(true));
    bridge.emit('timer-update', timer({ state: 'longBreak', remainingSeconds: 6000, isPaused: true, pauseReason: 'breakActivity' }));
    await waitFor(() => expect(screen.getByTestId('countdown').textContent).toBe('100:00'));
    expect(screen.getByRole('heading').textContent).toBe('Take a Long Break');
    expect(document.querySelector('.activity')?.classList.contains('shown')).toBe(true);
  });

  it.each([
    ['relaxed', ['Postpone 1 min', 'Postpone 5 min', 'Skip Break »'], null],
    ['balanced', ['Postpone 1 min', 'Postpone 5 min'], null],
    ['strict', [], 'Strict Mode']
  ] as const)('offers in %s discipline %j', async (discipline, buttons, badge) => {
    bridge.answers.get_settings = async () => settings({ breakDiscipline: discipline });
    openAt('/overlay?theme=forest');
    await shown();

    expect(buttonTexts()).toEqual(buttons);
    expect(document.querySelector('.badge')?.textContent ?? null).toBe(badge);
  });

  it('postpones by snoozing and skips through the native commands', async () => {
    openAt('/overlay?theme=forest');
    await shown();

    await fireEvent.click(screen.getByRole('button', { name: 'Postpone 5 min' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Postpone 1 min' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Skip Break »' }));

    expect(bridge.sent('snooze_break')).toEqual([{ seconds: 300 }, { seconds: 60 }]);
    expect(bridge.sent('skip_break')).toEqual([{}]);
  });

  it('shows itself at once without buttons when the settings cannot be read', async () => {
    bridge.answers.get_settings = () => Promise.reject('no state');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    openAt('/overlay?theme=forest');
    await shown();

    expect(buttonTexts()).toEqual([]);
    expect(screen.getByTestId('countdown').textContent).toBe('00:00');
    expect(bridge.listening('timer-update')).toBe(false);
  });

  it('runs the show sequence again when the native side asks', async () => {
    openAt('/overlay?theme=forest');
    await shown();
    const hook = (window as unknown as { __halcyraScheduleShow?: () => void }).__halcyraScheduleShow;
    expect(hook).toBeTypeOf('function');

    hook?.();

    await waitFor(() => expect(windowCalls).toEqual(['show', 'show']));
  });
});

describe('the end of the page', () => {
  // Every interval, document listener, event subscription and show hook the page made, still held.
  function leftovers() {
    const intervals = new Set<unknown>();
    const listeners: unknown[] = [];
    const setInterval = window.setInterval.bind(window);
    const clearInterval = window.clearInterval.bind(window);
    vi.spyOn(window, 'setInterval').mockImplementation(((handler: TimerHandler, ms?: number) => {
      const id = setInterval(handler, ms);
      intervals.add(id);
      return id;
    }) as typeof window.setInterval);
    vi.spyOn(window, 'clearInterval').mockImplementation((id?: number) => {
      intervals.delete(id);
      clearInterval(id);
    });
    const add = document.addEventListener.bind(document);
    const remove = document.removeEventListener.bind(document);
    vi.spyOn(document, 'addEventListener').mockImplementation((type: string, listener: EventListenerOrEventListenerObject) => {
      listeners.push(listener);
      add(type, listener);
    });
    vi.spyOn(document, 'removeEventListener').mockImplementation((type: string, listener: EventListenerOrEventListenerObject) => {
      listeners.splice(listeners.indexOf(listener), 1);
      remove(type, listener);
    });
    return () => ({
      intervals: intervals.size,
      listeners: listeners.length,
      subscribed: bridge.listening('timer-update'),
      hook: '__halcyraScheduleShow' in window
    });
  }
  const nothing = { intervals: 0, listeners: 0, subscribed: false, hook: false };

  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('leaves no interval, listener, subscription or hook behind once its window is gone', async () => {
    const held = leftovers();
    const page = openAt('/overlay?theme=forest');
    await shown();
    await waitFor(() => expect(bridge.listening('timer-update')).toBe(true));
    expect(held()).toMatchObject({ subscribed: true, hook: true });
    expect(held().intervals).toBeGreaterThan(0);
    expect(held().listeners).toBeGreaterThan(0);

    page.unmount();

    // Checked outside waitFor, which polls with an interval of its own.
    await waitFor(() => expect(bridge.listening('timer-update')).toBe(false));
    expect(held()).toEqual(nothing);
  });

  it('drops the subscription that comes in after the page has gone', async () => {
    const held = leftovers();
    let answerTimer: (state: TimerState) => void = () => {};
    bridge.answers.get_timer_state = () => new Promise((resolve) => (answerTimer = resolve));
    const page = openAt('/overlay?theme=forest');
    await waitFor(() => expect(bridge.sent('get_timer_state')).toHaveLength(1));

    page.unmount();
    answerTimer(timer());

    // The mount sequence goes on to its end and subscribes; the page must let go of it at once.
    await waitFor(() => expect(bridge.sent('activate_overlay_window')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(held()).toEqual(nothing);
  });
});

describe('the preview', () => {
  it('shows the preview texts and one button that closes it, reading no timer', async () => {
    openAt('/overlay?preview=1');
    await shown();

    expect(screen.getByRole('heading').textContent).toBe('Break Overlay Preview');
    expect(screen.queryByTestId('countdown')).toBeNull();
    expect(buttonTexts()).toEqual(['Close Preview']);
    await fireEvent.click(screen.getByRole('button', { name: 'Close Preview' }));
    expect(bridge.sent('hide_break_overlay_preview')).toEqual([{}]);
    expect(bridge.sent('get_timer_state')).toEqual([]);
    expect(bridge.listening('timer-update')).toBe(false);
  });
});

describe('the page language', () => {
  const clock = () => document.querySelector('.clock')?.textContent ?? '';

  // The system's clock decides 24 or 12 hours, whatever the page language; the language gives the words.
  it.each([
    ['h23', 'en-US', /^\d\d:\d\d$/],
    ['h23', 'es-ES', /^\d\d:\d\d$/],
    ['h12', 'en-US', /^\d\d:\d\d\s[AP]M$/],
    ['h12', 'es-ES', /^\d\d:\d\d\s[ap]\.\sm\.$/]
  ])("writes the time of day on the system's %s clock in %s", async (cycle, tag, pattern) => {
    bridge.answers.get_time_format = async () => ({ hourCycle: cycle });
    await loadLocale(tag);
    openAt('/overlay?theme=forest');
    await shown();
    expect(clock()).toMatch(pattern);
    expect(bridge.sent('get_time_format')).toEqual([{}]);
  });

  it('keeps the clock when the language switches and changes only its words', async () => {
    bridge.answers.get_time_format = async () => ({ hourCycle: 'h23' });
    await loadLocale('es-ES');
    openAt('/overlay?type=clockout&theme=clockout');
    await shown();
    expect(clock()).toMatch(/^\d\d:\d\d$/);
    await loadLocale('en-US');
    await screen.findByText('Time to Clock Out!');
    expect(clock()).toMatch(/^\d\d:\d\d$/);
  });

  it('writes 24 hours when the system time format cannot be read', async () => {
    const debug = vi.spyOn(console, 'debug').mockImplementation(() => {});
    bridge.answers.get_time_format = () => Promise.reject('Command get_time_format not found');
    openAt('/overlay?theme=forest');
    await shown();
    expect(clock()).toMatch(/^\d\d:\d\d$/);
    debug.mockRestore();
  });

  it('writes the daily limit with a decimal comma and a spaced unit in Spanish', async () => {
    await loadLocale('es-ES');
    bridge.answers.get_daily_work_progress = async () => ({
      workedSeconds: 3600,
      limitSeconds: 27000,
      remainingSeconds: 0,
      progressPercentage: 13,
      limitEnabled: true,
      limitHours: 7.5
    });
    openAt('/overlay?type=clockout&theme=clockout');
    await shown();
    expect(screen.getByTestId('limit').textContent).toBe('7,5\u00a0h');
    expect(clock()).toMatch(/^\d\d:\d\d$/);
  });
});

describe('the clock-out screen', () => {
  it('shows the worked time against the limit and closes through the native side', async () => {
    bridge.answers.get_daily_work_progress = async () => ({
      workedSeconds: 3 * 3600 + 59 * 60 + 59,
      limitSeconds: 27000,
      remainingSeconds: 0,
      progressPercentage: 100,
      limitEnabled: true,
      limitHours: 7.5
    });
    openAt('/overlay?type=clockout&theme=clockout');
    await shown();

    expect(screen.getByRole('heading').textContent).toBe('Time to Clock Out!');
    expect(screen.getByTestId('worked').textContent).toBe('3h 59m');
    expect(screen.getByTestId('limit').textContent).toBe('7.5h');
    expect(screen.queryByTestId('countdown')).toBeNull();
    expect(document.querySelector<HTMLElement>('.overlay')?.style.backgroundImage).toContain('/backgrounds/clock-out-1920.jpg');
    await fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(bridge.sent('dismiss_daily_limit')).toEqual([{}]);
  });

  it('leaves the figures out when the progress cannot be read', async () => {
    bridge.answers.get_daily_work_progress = () => Promise.reject('no statistics');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    openAt('/overlay?type=clockout&theme=clockout');
    await shown();

    expect(screen.queryByTestId('worked')).toBeNull();
    expect(buttonTexts()).toEqual(['Close']);
  });
});
