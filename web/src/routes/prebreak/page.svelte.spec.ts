import { render, screen, waitFor } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadLocale } from '$lib/i18n';
import { endPageTest, fakeBridge, fakeWindow } from '$lib/testing/fake-bridge';
import type { TimerState } from '$lib/commands';

vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/prebreak?type=short') } }));

import Page from './+page.svelte';

let bridge: ReturnType<typeof fakeBridge>;

beforeEach(async () => {
  bridge = fakeBridge();
  fakeWindow('prebreak');
  await loadLocale('en-US');
});

afterEach(() => {
  endPageTest();
});

describe('the pre-break page', () => {
  it('keeps the warning length it loaded when the first poll answers after the settings', async () => {
    // The first poll is sent before the settings arrive and answered after them, with the timer still
    // above the warning's length.
    let answerPoll: (state: TimerState) => void = () => {};
    bridge.answers.get_timer_state = () => new Promise((resolve) => (answerPoll = resolve));
    bridge.answers.get_settings = async () => ({ preBreakWarningSeconds: 30, breakDiscipline: 'strict' });
    render(Page);
    await waitFor(() => expect(screen.getByText('00:30')).toBeTruthy());
    answerPoll({ state: 'working', remainingSeconds: 45, totalSeconds: 1500, breaksCompleted: 0, isPaused: false, pauseReason: null });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.getByText('00:30')).toBeTruthy();
    expect((document.querySelector('.fill') as HTMLElement).style.width).toBe('100%');

    await waitFor(() => expect(bridge.listening('timer-update')).toBe(true));
    bridge.emit('timer-update', { state: 'preBreakWarning', remainingSeconds: 15, totalSeconds: 1500, breaksCompleted: 0, isPaused: false, pauseReason: null });
    await waitFor(() => expect(screen.getByText('00:15')).toBeTruthy());
    expect((document.querySelector('.fill') as HTMLElement).style.width).toBe('50%');
  });
});
