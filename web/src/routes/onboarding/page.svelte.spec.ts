import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setPageBridge } from '$lib/ipc';
import { loadLocale } from '$lib/i18n';
import { forgetHourCycle } from '$lib/i18n/clock';
import { fakeBridge } from '$lib/testing/fake-bridge';
import Page from './+page.svelte';

const WEEKDAYS = ['monday', 'tuesday', 'wednesday', 'thursday', 'friday'];
const NO_ADVANCED_DAYS = {
  monday: null,
  tuesday: null,
  wednesday: null,
  thursday: null,
  friday: null,
  saturday: null,
  sunday: null
};

let bridge: ReturnType<typeof fakeBridge>;

beforeEach(async () => {
  forgetHourCycle();
  bridge = fakeBridge();
  await loadLocale('en-US');
});

afterEach(() => {
  cleanup();
  setPageBridge(null);
  vi.restoreAllMocks();
});

async function next(times = 1) {
  for (let i = 0; i < times; i += 1) {
    await fireEvent.click(screen.getByRole('button', { name: /next|siguiente/i }));
  }
}

// Types keys into a time field's hour, then its minute (two keys each).
async function typeTime(testid: string, keys: string[]) {
  const field = screen.getByTestId(testid);
  const segments = [field.querySelector('[data-segment=hour]')!, field.querySelector('[data-segment=minute]')!];
  for (const [index, key] of keys.entries()) {
    await fireEvent.keyDown(segments[Math.floor(index / 2)], { key });
  }
}

async function closeRequested() {
  await waitFor(() => expect(bridge.listening('onboarding-close-requested')).toBe(true));
  bridge.emit('onboarding-close-requested');
  return await screen.findByRole('dialog');
}

describe('onboarding wizard', () => {
  it('sends the initial choices and the page language when nothing is changed', async () => {
    render(Page);
    expect(screen.queryByRole('button', { name: 'Back' })).toBeNull();
    await next(5);
    const start = screen.getByRole('button', { name: 'Start Working' });

    await fireEvent.click(start);

    await waitFor(() => expect(bridge.sent('finish_onboarding')).toEqual([{}]));
    expect(bridge.calls.map((call) => call.cmd)).toEqual(['apply_onboarding_settings', 'finish_onboarding']);
    expect(bridge.sent('apply_onboarding_settings')).toEqual([
      {
        onboarding: {
          workDurationMinutes: 25,
          shortBreakMinutes: 5,
          longBreakMinutes: 15,
          breaksUntilLong: 4,
          breakDiscipline: 'relaxed',
          postureReminderEnabled: true,
          soundEnabled: true,
          workingHours: {
            enabled: false,
            mode: 'simple',
            simple: { timeRange: { start: '09:00', end: '18:00' }, activeDays: WEEKDAYS },
            advanced: NO_ADVANCED_DAYS
          },
          locale: 'en-US'
        }
      }
    ]);
  });

  it('switches the page to Spanish at once on the first step and sends it at the end', async () => {
    render(Page);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Welcome to Halcyra');
    const spanish = screen.getByRole('radio', { name: /Español/ });
    expect(spanish.getAttribute('aria-checked')).toBe('false');

    await fireEvent.click(spanish);

    await waitFor(() => expect(screen.getByRole('heading', { level: 1 }).textContent).not.toBe('Welcome to Halcyra'));
    expect(screen.getByRole('radio', { name: /Español/ }).getAttribute('aria-checked')).toBe('true');
    expect(bridge.calls).toEqual([]);
    await next(5);
    await fireEvent.click(screen.getByTestId('start'));
    await waitFor(() => expect(bridge.sent('apply_onboarding_settings')).toHaveLength(1));
    expect((bridge.sent('apply_onboarding_settings')[0].onboarding as { locale: string }).locale).toBe('es-ES');
  });

  it('fills the numbers from the presets and keeps them for the custom sliders', async () => {
    render(Page);
    await next();
    const preview = screen.getByTestId('rhythm-preview');
    expect(preview.textContent).toMatch(/25m.*5m.*15m/);
    expect(screen.getByTestId('preset-pomodoro').textContent).toContain('25/5/15');

    await fireEvent.click(screen.getByTestId('preset-deepwork'));
    expect(screen.getByTestId('rhythm-preview').textContent).toMatch(/50m.*10m.*30m/);
    await fireEvent.click(screen.getByTestId('preset-custom'));

    expect(screen.queryByTestId('rhythm-preview')).toBeNull();
    const ranges = {
      work: ['10', '90', '5', '50'],
      shortBreak: ['1', '15', '1', '10'],
      longBreak: ['5', '45', '5', '30'],
      cycles: ['2', '6', '1', '3']
    };
    for (const [key, [min, max, step, value]] of Object.entries(ranges)) {
      const slider = screen.getByTestId(`slider-${key}`) as HTMLInputElement;
      expect([slider.min, slider.max, slider.step, slider.value]).toEqual([min, max, step, value]);
    }
    const work = screen.getByTestId('slider-work') as HTMLInputElement;
    await fireEvent.input(work, { target: { value: '70' } });
    expect(work.closest('label')?.textContent).toContain('70m');
    expect(screen.getByTestId('slider-cycles').closest('label')?.querySelector('output')?.textContent).toBe('3');

    await fireEvent.click(screen.getByTestId('preset-sprints'));
    expect(screen.getByTestId('rhythm-preview').textContent).toMatch(/15m.*3m.*10m/);
    await fireEvent.click(screen.getByTestId('preset-custom'));
    await fireEvent.input(screen.getByTestId('slider-shortBreak'), { target: { value: '7' } });
    await next(4);
    expect(screen.getByTestId('summary-rhythm').textContent).toBe('15/7/10');
    await fireEvent.click(screen.getByTestId('start'));
    await waitFor(() => expect(bridge.sent('apply_onboarding_settings')).toHaveLength(1));
    expect(bridge.sent('apply_onboarding_settings')[0].onboarding).toMatchObject({
      workDurationMinutes: 15,
      shortBreakMinutes: 7,
      longBreakMinutes: 10,
      breaksUntilLong: 4
    });
  });

  it('sends the discipline, the reminders and simple working hours on weekdays', async () => {
    render(Page);
    await next(2);
    const strict = screen.getByTestId('discipline-strict');
    expect(screen.getByTestId('discipline-relaxed').getAttribute('aria-checked')).toBe('true');
    await fireEvent.click(strict);
    expect(strict.getAttribute('aria-checked')).toBe('true');
    expect(screen.getByTestId('discipline-relaxed').getAttribute('aria-checked')).toBe('false');

    await next();
    const posture = screen.getByRole('switch', { name: /Posture reminders/ });
    expect(posture.getAttribute('aria-checked')).toBe('true');
    await fireEvent.click(posture);
    expect(posture.getAttribute('aria-checked')).toBe('false');
    expect(screen.getByRole('switch', { name: /Sounds/ }).getAttribute('aria-checked')).toBe('true');

    await next();
    expect(screen.queryByTestId('work-start')).toBeNull();
    await fireEvent.click(screen.getByTestId('schedule-working'));
    expect(screen.getByText('Weekdays (Mon-Fri)')).toBeTruthy();
    expect(screen.getByText('You can set up individual days and custom schedules in Settings')).toBeTruthy();
    await typeTime('work-start', ['0', '8', '3', '0']);
    await typeTime('work-end', ['1', '7']);

    await next();
    expect(screen.getByTestId('summary-rhythm').textContent).toBe('Pomodoro');
    expect(screen.getByTestId('summary-discipline').textContent).toBe('Strict');
    expect(screen.getByTestId('summary-posture').dataset.on).toBe('false');
    expect(screen.getByTestId('summary-sounds').dataset.on).toBe('true');
    expect(screen.getByTestId('summary-schedule').textContent).toBe('08:30 - 17:00');
    await fireEvent.click(screen.getByRole('button', { name: 'Start Working' }));

    await waitFor(() => expect(bridge.sent('finish_onboarding')).toHaveLength(1));
    expect(bridge.sent('apply_onboarding_settings')[0].onboarding).toMatchObject({
      breakDiscipline: 'strict',
      postureReminderEnabled: false,
      soundEnabled: true,
      workingHours: {
        enabled: true,
        mode: 'simple',
        simple: { timeRange: { start: '08:30', end: '17:00' }, activeDays: WEEKDAYS },
        advanced: NO_ADVANCED_DAYS
      }
    });
  });

  it("shows the working hours on the system's 12-hour clock and still sends them on the 24-hour one", async () => {
    bridge.answers.get_time_format = async () => ({ hourCycle: 'h12' });
    render(Page);
    await next(4);
    await fireEvent.click(screen.getByTestId('schedule-working'));
    const shown = (testid: string) => {
      const field = screen.getByTestId(testid);
      const period = field.querySelector<HTMLSelectElement>('[data-segment=period]');
      return [
        field.querySelector<HTMLInputElement>('[data-segment=hour]')!.value,
        field.querySelector<HTMLInputElement>('[data-segment=minute]')!.value,
        period?.selectedOptions[0].textContent
      ];
    };
    await waitFor(() => expect(shown('work-start')).toEqual(['09', '00', 'AM']));
    expect(shown('work-end')).toEqual(['06', '00', 'PM']);

    await next();
    expect(screen.getByTestId('summary-schedule').textContent).toMatch(/^09:00\sAM - 06:00\sPM$/);
    await fireEvent.click(screen.getByRole('button', { name: 'Start Working' }));
    await waitFor(() => expect(bridge.sent('apply_onboarding_settings')).toHaveLength(1));
    expect(bridge.sent('apply_onboarding_settings')[0].onboarding).toMatchObject({
      workingHours: { enabled: true, simple: { timeRange: { start: '09:00', end: '18:00' } } }
    });
  });

  it('stays on the last step with its button enabled when the choices are refused', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.answers.apply_onboarding_settings = () => Promise.reject('Invalid time format: ');
    render(Page);
    await next(5);

    await fireEvent.click(screen.getByTestId('start'));

    await waitFor(() => expect(logged).toHaveBeenCalledWith('Failed to finish onboarding:', 'Invalid time format: '));
    expect(bridge.sent('finish_onboarding')).toEqual([]);
    expect((screen.getByTestId('start') as HTMLButtonElement).disabled).toBe(false);
    expect(screen.getByText('Start Working')).toBeTruthy();
  });

  it('asks before skipping on a close request and keeps every choice when the user goes on', async () => {
    render(Page);
    await next();
    await fireEvent.click(screen.getByTestId('preset-deepwork'));
    await next(2);

    const dialog = await closeRequested();
    expect(within(dialog).getByText('Skip Setup?')).toBeTruthy();
    await fireEvent.click(within(dialog).getByTestId('skip-cancel'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('switch', { name: /Posture reminders/ })).toBeTruthy();

    // The backdrop and Escape close it too.
    await closeRequested();
    await fireEvent.click(screen.getByTestId('skip-backdrop'));
    expect(screen.queryByRole('dialog')).toBeNull();
    await closeRequested();
    await fireEvent.keyDown(screen.getByTestId('skip-backdrop'), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    await next(2);
    expect(screen.getByTestId('summary-rhythm').textContent).toBe('Deep Work');
    expect(bridge.calls).toEqual([]);
  });

  it('skips with the initial choices in the language the page shows', async () => {
    render(Page);
    await fireEvent.click(screen.getByTestId('language-es-ES'));
    await screen.findByRole('button', { name: 'Siguiente' });
    await next();
    await fireEvent.click(screen.getByTestId('preset-sprints'));
    await next();
    await fireEvent.click(screen.getByTestId('discipline-strict'));

    const dialog = await closeRequested();
    await fireEvent.click(within(dialog).getByTestId('skip-confirm'));

    await waitFor(() => expect(bridge.sent('finish_onboarding')).toHaveLength(1));
    expect(bridge.sent('apply_onboarding_settings')[0].onboarding).toEqual({
      workDurationMinutes: 25,
      shortBreakMinutes: 5,
      longBreakMinutes: 15,
      breaksUntilLong: 4,
      breakDiscipline: 'relaxed',
      postureReminderEnabled: true,
      soundEnabled: true,
      workingHours: {
        enabled: false,
        mode: 'simple',
        simple: { timeRange: { start: '09:00', end: '18:00' }, activeDays: WEEKDAYS },
        advanced: NO_ADVANCED_DAYS
      },
      locale: 'es-ES'
    });
  });

  it('disables the confirmation while submitting and leaves it open when skipping fails', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    let refuse: (reason: string) => void = () => {};
    bridge.answers.apply_onboarding_settings = () => new Promise((_, reject) => (refuse = reject));
    render(Page);
    await next(5);
    await fireEvent.click(screen.getByTestId('start'));

    const dialog = await closeRequested();
    const cancel = within(dialog).getByTestId('skip-cancel') as HTMLButtonElement;
    const confirm = within(dialog).getByTestId('skip-confirm') as HTMLButtonElement;
    expect([cancel.disabled, confirm.disabled]).toEqual([true, true]);
    refuse('Failed to write settings');
    await waitFor(() => expect(confirm.disabled).toBe(false));

    bridge.answers.apply_onboarding_settings = () => Promise.reject('still failing');
    await fireEvent.click(confirm);
    await waitFor(() => expect(logged).toHaveBeenCalledWith('Failed to skip onboarding:', 'still failing'));
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect([cancel.disabled, confirm.disabled]).toEqual([false, false]);
    expect(bridge.sent('finish_onboarding')).toEqual([]);
  });
});
