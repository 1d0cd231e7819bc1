import { render, waitFor } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadLocale } from '$lib/i18n';
import { endPageTest, fakeBridge, fakeWindow } from '$lib/testing/fake-bridge';
import type { TimerState } from '$lib/commands';

vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/mini-panel?controls=0') } }));

import Page from './+page.svelte';

function timer(remainingSeconds: number): TimerState {
  return { state: 'working', remainingSeconds, totalSeconds: 1500, breaksCompleted: 1, isPaused: false, pauseReason: null };
}

let bridge: ReturnType<typeof fakeBridge>;

const shownTexts = () => [...document.querySelectorAll('.next, .value')].map((element) => element.textContent);
const textNodes = () => [...document.querySelectorAll('.next, .value')].map((element) => element.firstChild as Text);

beforeEach(async () => {
  bridge = fakeBridge();
  fakeWindow('mini-panel');
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => setTimeout(() => callback(0), 0));
  bridge.answers.get_timer_state = async () => timer(300);
  bridge.answers.get_settings = async () => ({ workDurationMinutes: 25, shortBreakMinutes: 5, breaksUntilLong: 4 });
  bridge.answers.get_daily_work_progress = async () => ({ limitEnabled: true, remainingSeconds: 5400, progressPercentage: 50 });
  bridge.answers.get_no_interruptions_mode = async () => false;
  await loadLocale('en-US');
});

afterEach(() => {
  endPageTest();
  vi.unstubAllGlobals();
});

describe('the mini panel', () => {
  it('shows each new second in new text nodes and leaves the old ones as they were', async () => {
    render(Page);
    await waitFor(() => expect(shownTexts()).toEqual(['05:00', '05:00', '65:00', '1h 30m']));
    await waitFor(() => expect(bridge.listening('timer-update')).toBe(true));
    const before = textNodes();

    bridge.emit('timer-update', timer(299));
    await waitFor(() => expect(shownTexts()).toEqual(['04:59', '04:59', '64:59', '1h 30m']));

    // A text node whose characters change in place keeps WebKit's frame clock running; each changed
    // value must be a node of its own.
    const after = textNodes();
    expect(before.map((node) => node.data)).toEqual(['05:00', '05:00', '65:00', '1h 30m']);
    expect(after.slice(0, 3).every((node, index) => node !== before[index])).toBe(true);
    expect(after[3]).toBe(before[3]);
    expect((document.querySelector('.fill.short') as HTMLElement).style.width).toBe('80%');
  });
});
