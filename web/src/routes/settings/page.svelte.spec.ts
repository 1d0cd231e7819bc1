import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadLocale } from '$lib/i18n';
import { forgetHourCycle } from '$lib/i18n/clock';
import { endPageTest, fakeBridge, fakeWindow } from '$lib/testing/fake-bridge';
import type { AppSettings } from '$lib/commands';

const address = vi.hoisted(() => ({ url: new URL('http://localhost/settings') }));
vi.mock('$app/state', () => ({
  page: {
    get url() {
      return address.url;
    }
  }
}));

// Pages are built for release unless a test says otherwise.
const build = vi.hoisted(() => ({ development: false }));
vi.mock('$lib/build-settings', async (importOriginal) => {
  const original = await importOriginal<typeof import('$lib/build-settings')>();
  return {
    buildSettings: {
      ...original.buildSettings,
      get development() {
        return build.development;
      }
    }
  };
});

import Page from './+page.svelte';

// Only the fields these tests look at; the page sends back whatever record it was given.
const STORED = {
  workDurationMinutes: 25,
  idlePauseAfterSeconds: 120,
  preBreakWarningSeconds: 30,
  soundEnabled: true,
  soundVolume: 70,
  soundBreakStart: 'chime',
  soundBreakEnd: 'none',
  soundPosture: 'chime',
  soundPrebreak: 'chime',
  soundClockOut: 'chime',
  workingHours: {
    enabled: true,
    mode: 'simple',
    simple: { timeRange: { start: '09:00', end: '17:00' }, activeDays: ['monday', 'tuesday'] },
    advanced: { monday: { start: '08:00', end: '12:00' }, tuesday: null, wednesday: null, thursday: null, friday: null, saturday: null, sunday: null }
  },
  locale: 'en-US',
  autostartEnabled: false,
  miniPanelEnabled: true,
  onboardingCompleted: true,
  shortcutsEnabled: true,
  shortcutPauseResume: 'CmdOrCtrl+Shift+P',
  shortcutSkipBreak: 'CmdOrCtrl+Shift+S',
  shortcutOpenSettings: 'R',
  shortcutNoInterruptions: null,
  meetingDetectionEnabled: false,
  excludedMicrophones: [],
  excludedCameras: ['cam-0'],
  breakMode: 'fullscreen',
  lightBreakPosition: 'bottom-right',
  theme: 'forest',
  customBackgroundPath: null
} as unknown as AppSettings;

let bridge: ReturnType<typeof fakeBridge>;
let stored: AppSettings;
let windowCalls: string[];

beforeEach(async () => {
  forgetHourCycle();
  address.url = new URL('http://localhost/settings');
  build.development = false;
  bridge = fakeBridge();
  windowCalls = fakeWindow('settings');
  stored = { ...STORED };
  bridge.answers.get_settings = async () => ({ ...stored });
  bridge.answers.get_locale = async () => 'en-US';
  bridge.answers.get_platform_flags = async () => ({
    isGnome: true,
    isLinux: true,
    isMacos: false,
    isWindows: false,
    isWindowsStore: false
  });
  bridge.answers.get_mini_panel_rule = async () => ({ forced: true, reason: 'gnome' });
  bridge.answers['plugin:app|version'] = async () => '1.4.2';
  bridge.answers.get_update_status = async () => ({ enabled: true, available: false, version: null });
  // The statistics section asks for its own records when it is opened.
  bridge.answers.get_statistics = async () => ({ breaks: { history: [], currentStreak: 0, longestStreak: 0 }, dailyWork: [] });
  bridge.answers.get_work_history = async () => [];
  bridge.answers.get_today_work_summary = async () => ({ date: '2026-12-17', sessions: [], totalSeconds: 0 });
  await loadLocale('en-US');
});

afterEach(() => {
  endPageTest();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function renderLoaded() {
  render(Page);
  await screen.findByRole('switch', { name: 'Mini panel' });
}

describe('settings page', () => {
  it('shows the loading view until the settings arrive, and stays there when they cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.answers.get_settings = () => Promise.reject('settings unreadable');
    render(Page);
    expect(screen.getByText('Loading settings…')).toBeTruthy();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.getByText('Loading settings…')).toBeTruthy();
    expect(screen.queryByRole('navigation')).toBeNull();
  });

  it('opens the General section with the update banner only while an update is known', async () => {
    await renderLoaded();
    expect(screen.queryByTestId('update-banner')).toBeNull();
    cleanup();

    bridge.answers.get_update_status = async () => ({ enabled: true, available: true, version: '1.4.3' });
    await renderLoaded();
    const banner = await screen.findByTestId('update-banner');
    expect(banner.textContent).toContain('Version 1.4.3 is ready to install');
  });

  it('saves an edit a second later with the whole record, then shows it saved', async () => {
    await renderLoaded();
    vi.useFakeTimers();
    await fireEvent.click(screen.getByRole('switch', { name: 'Start at login' }));
    expect(screen.getByRole('switch', { name: 'Start at login' }).getAttribute('aria-checked')).toBe('true');
    await vi.advanceTimersByTimeAsync(999);
    expect(bridge.sent('update_settings')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    // The open-settings text "R" cannot be a combination: it goes out as its default with the next save.
    expect(bridge.sent('update_settings')).toEqual([
      { newSettings: { ...STORED, shortcutOpenSettings: 'CmdOrCtrl+Shift+R', autostartEnabled: true } }
    ]);
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.getByText('Changes saved')).toBeTruthy();
  });

  it('shows a refused save as not saved, keeps the value, and writes the refusal text only to the console', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await renderLoaded();
    const refusal = 'invalid args `newSettings` for command `update_settings`: invalid type: null, expected u32';
    bridge.answers.update_settings = () => Promise.reject(refusal);
    vi.useFakeTimers();
    await fireEvent.click(screen.getByRole('switch', { name: 'Mini panel' }));
    await vi.advanceTimersByTimeAsync(1000);
    expect(document.querySelector('.status')?.textContent?.trim()).toBe('Could not save changes');
    expect(document.body.textContent).not.toContain(refusal);
    expect(error).toHaveBeenCalledWith('Failed to save settings', refusal);
    expect(screen.getByRole('switch', { name: 'Mini panel' }).getAttribute('aria-checked')).toBe('false');
  });

  it('switches the language at once, tells the native side, and saves the locale with the record', async () => {
    // Both dictionaries are fetched once beforehand, so the switch below needs no real time.
    await loadLocale('es-ES');
    await loadLocale('en-US');
    await renderLoaded();
    vi.useFakeTimers();
    await fireEvent.change(screen.getByLabelText('Language'), { target: { value: 'es-ES' } });
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.sent('set_locale')).toEqual([{ locale: 'es-ES' }]);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('General');
    await vi.waitFor(() => expect(screen.getByText('Idioma')).toBeTruthy());
    await vi.advanceTimersByTimeAsync(1000);
    expect(bridge.sent('update_settings')).toEqual([
      { newSettings: { ...STORED, shortcutOpenSettings: 'CmdOrCtrl+Shift+R', locale: 'es-ES' } }
    ]);
  });

  it.each([
    ['about', 'About Halcyra'],
    ['statistics', 'Statistics'],
    ['nonsense', 'General']
  ])('opens the section the "section" query names (%s)', async (section, heading) => {
    address.url = new URL(`http://localhost/settings?section=${section}`);
    render(Page);
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(heading));
  });

  it('reads the settings again when the window is shown, so a later save keeps what others stored', async () => {
    await renderLoaded();
    // The onboarding wizard stored a 50-minute work period while this window was hidden.
    stored = { ...stored, workDurationMinutes: 50 };
    document.dispatchEvent(new Event('visibilitychange'));
    await waitFor(() => expect(bridge.sent('get_settings')).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 0));
    vi.useFakeTimers();
    await fireEvent.click(screen.getByRole('switch', { name: 'Mini panel' }));
    await vi.advanceTimersByTimeAsync(1000);
    expect(bridge.sent('update_settings')).toEqual([
      {
        newSettings: {
          ...STORED,
          shortcutOpenSettings: 'CmdOrCtrl+Shift+R',
          workDurationMinutes: 50,
          miniPanelEnabled: false
        }
      }
    ]);
  });

  it('reads the settings again when the language changes elsewhere', async () => {
    await renderLoaded();
    await waitFor(() => expect(bridge.listening('locale-changed')).toBe(true));
    stored = { ...stored, locale: 'es-ES' };
    bridge.emit('locale-changed', 'es-ES');
    await waitFor(() => expect(bridge.sent('get_settings')).toHaveLength(2));
    await waitFor(() => expect((screen.getByLabelText('Language') as HTMLSelectElement).value).toBe('es-ES'));
  });

  it('draws its own title bar on Linux, with the GNOME tray hint, and hides the window on close', async () => {
    await renderLoaded();
    expect(screen.getByText('Halcyra Settings')).toBeTruthy();
    expect(await screen.findByText(/Install a tray extension for GNOME/)).toBeTruthy();
    await fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(windowCalls).toEqual(['hide']);
    await fireEvent.click(screen.getByRole('button', { name: 'About' }));
    expect(screen.getByText('Version 1.4.2')).toBeTruthy();
  });
});

describe('mini panel row', () => {
  it('says why the panel shows where no tray does, in both languages, and follows the tray as it comes and goes', async () => {
    bridge.answers.get_platform_flags = async () => ({
      isGnome: false,
      isLinux: true,
      isMacos: false,
      isWindows: false,
      isWindowsStore: false
    });
    bridge.answers.get_mini_panel_rule = async () => ({ forced: true, reason: 'noTrayHost' });
    await renderLoaded();
    expect((await screen.findByTestId('mini-panel-no-tray')).textContent).toBe(
      'No tray shows the Halcyra icon on this desktop, so the mini panel stays on with its buttons and opens the tray menu on right-click; the switch applies once a tray appears'
    );
    expect(screen.queryByText(/Install a tray extension for GNOME/)).toBeNull();
    await waitFor(() => expect(bridge.listening('mini-panel-rule-changed')).toBe(true));

    // A tray appears: the switch decides again, and nothing more needs saying.
    bridge.emit('mini-panel-rule-changed', { forced: false, reason: null });
    await waitFor(() => expect(screen.queryByTestId('mini-panel-no-tray')).toBeNull());
    // It goes again, now with the page in Spanish.
    await loadLocale('es-ES');
    bridge.emit('mini-panel-rule-changed', { forced: true, reason: 'noTrayHost' });
    expect((await screen.findByTestId('mini-panel-no-tray')).textContent).toMatch(
      /^Ninguna bandeja muestra el icono de Halcyra en este escritorio/
    );
  });
});

describe('settings sections', () => {
  async function openSection(name: string) {
    await renderLoaded();
    await fireEvent.click(screen.getByRole('button', { name }));
  }
  async function savedRecord() {
    await vi.advanceTimersByTimeAsync(1000);
    const sent = bridge.sent('update_settings');
    return sent[sent.length - 1].newSettings as AppSettings;
  }

  it('sends a number field as typed: an emptied field goes out as null', async () => {
    await openSection('Notifications');
    vi.useFakeTimers();
    await fireEvent.input(screen.getByLabelText('Seconds of warning'), { target: { value: '' } });
    expect((await savedRecord()).preBreakWarningSeconds).toBeNull();
    await fireEvent.input(screen.getByLabelText('Seconds of warning'), { target: { value: '601' } });
    expect((await savedRecord()).preBreakWarningSeconds).toBe(601);
  });

  it('keeps the order of the clicks in the active days, and resets an advanced day to 09:00-18:00', async () => {
    bridge.answers.is_within_working_hours = async () => true;
    await openSection('Timers');
    await fireEvent.click(screen.getByRole('tab', { name: 'Working Hours' }));
    expect(await screen.findByText('Within working hours')).toBeTruthy();
    vi.useFakeTimers();
    await fireEvent.click(screen.getByRole('button', { name: 'Monday' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Monday' }));
    expect((await savedRecord()).workingHours.simple.activeDays).toEqual(['tuesday', 'monday']);

    await fireEvent.click(screen.getByRole('button', { name: /^Advanced/ }));
    await fireEvent.click(screen.getByRole('switch', { name: 'Monday' }));
    await fireEvent.click(screen.getByRole('switch', { name: 'Monday' }));
    const record = await savedRecord();
    expect(record.workingHours.mode).toBe('advanced');
    expect(record.workingHours.advanced.monday).toEqual({ start: '09:00', end: '18:00' });
  });

  it("shows the working hours on the system's 12-hour clock and saves what is edited as HH:MM", async () => {
    bridge.answers.get_time_format = async () => ({ hourCycle: 'h12' });
    bridge.answers.is_within_working_hours = async () => true;
    await openSection('Timers');
    await fireEvent.click(screen.getByRole('tab', { name: 'Working Hours' }));
    const start = screen.getByRole('group', { name: 'Start' });
    const end = screen.getByRole('group', { name: 'End' });
    const period = (field: HTMLElement) => field.querySelector<HTMLSelectElement>('[data-segment=period]');
    await waitFor(() => expect(period(end)?.selectedOptions[0].textContent).toBe('PM'));
    expect((within(end).getByRole('spinbutton', { name: 'Hour' }) as HTMLInputElement).value).toBe('05');
    expect(period(start)?.selectedOptions[0].textContent).toBe('AM');

    vi.useFakeTimers();
    await fireEvent.change(period(start)!, { target: { value: 'pm' } });
    expect((await savedRecord()).workingHours.simple.timeRange).toEqual({ start: '21:00', end: '17:00' });

    await fireEvent.click(screen.getByRole('button', { name: /^Advanced/ }));
    const monday = screen.getByRole('group', { name: 'Monday, End' });
    // 12:00 is an afternoon hour: 3 typed into it stays in the afternoon.
    await fireEvent.keyDown(within(monday).getByRole('spinbutton', { name: 'Hour' }), { key: '3' });
    expect((await savedRecord()).workingHours.advanced.monday).toEqual({ start: '08:00', end: '15:00' });
  });

  it('asks for the sound list again after a failed load, not after one that arrived, and previews only a real sound', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.answers.get_available_sounds = () => Promise.reject('no sounds');
    await openSection('Sound');
    await fireEvent.click(screen.getByRole('button', { name: 'General' }));
    bridge.answers.get_available_sounds = async () => [
      ['none', 'None'],
      ['chime', 'Chime']
    ];
    await fireEvent.click(screen.getByRole('button', { name: 'Sound' }));
    await waitFor(() => expect(bridge.sent('get_available_sounds')).toHaveLength(2));
    await waitFor(() => expect(screen.getAllByRole('option', { name: 'Chime' }).length).toBeGreaterThan(0));
    await fireEvent.click(screen.getByRole('button', { name: 'General' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Sound' }));
    expect(bridge.sent('get_available_sounds')).toHaveLength(2);
    expect((screen.getByRole('button', { name: 'Break ends ▶' }) as HTMLButtonElement).disabled).toBe(true);
    await fireEvent.click(screen.getByRole('button', { name: 'Break starts ▶' }));
    await waitFor(() => expect(bridge.sent('preview_sound')).toEqual([{ soundId: 'chime' }]));
  });

  it('records a combination, has it checked, and flags the same keys under another spelling', async () => {
    bridge.answers.validate_shortcut = async ({ shortcut }) => shortcut;
    await openSection('Shortcuts');
    await fireEvent.click(screen.getByRole('button', { name: 'Edit Skip break' }));
    expect(screen.getByText(/Click Edit and press/, { selector: '.helper' })).toBeTruthy();
    await fireEvent.keyDown(window, { code: 'ShiftLeft', key: 'Shift', shiftKey: true });
    await fireEvent.keyDown(window, { code: 'KeyP', key: 'P', ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(bridge.sent('validate_shortcut')).toEqual([{ shortcut: 'Ctrl+Shift+P' }]));
    await waitFor(() => expect(screen.getAllByRole('alert').map((alert) => alert.textContent)).toEqual([
      'Already used for Skip break. Choose another combination.',
      'Already used for Pause or resume. Choose another combination.'
    ]));
  });

  it('saves a recorded combination whose check answered after a save had replaced the editing copy', async () => {
    let answerCheck: (shortcut: string) => void = () => {};
    bridge.answers.validate_shortcut = () => new Promise((resolve) => (answerCheck = resolve));
    let endSave: () => void = () => {};
    bridge.answers.update_settings = () => new Promise((resolve) => (endSave = () => resolve(null)));
    await renderLoaded();
    vi.useFakeTimers();
    await fireEvent.click(screen.getByRole('switch', { name: 'Mini panel' }));
    await vi.advanceTimersByTimeAsync(1000);
    expect(bridge.sent('update_settings')).toHaveLength(1);

    await fireEvent.click(screen.getByRole('button', { name: 'Shortcuts' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Edit Skip break' }));
    await fireEvent.keyDown(window, { code: 'KeyK', key: 'k', ctrlKey: true, altKey: true });
    expect(bridge.sent('validate_shortcut')).toEqual([{ shortcut: 'Ctrl+Alt+K' }]);
    // The save ends while the check runs: the page takes the saved record as its editing copy.
    endSave();
    await vi.advanceTimersByTimeAsync(0);
    answerCheck('Ctrl+Alt+K');
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.getByText('Ctrl + Alt + K')).toBeTruthy();
    await vi.advanceTimersByTimeAsync(1000);
    const saves = bridge.sent('update_settings').map((call) => call.newSettings as AppSettings);
    expect(saves.map((record) => [record.miniPanelEnabled, record.shortcutSkipBreak])).toEqual([
      [false, 'CmdOrCtrl+Shift+S'],
      [false, 'Ctrl+Alt+K']
    ]);
  });

  it('shows the invalid hint for a refused combination until the next change of that field, section left or not', async () => {
    bridge.answers.validate_shortcut = () => Promise.reject('not a key combination');
    await openSection('Shortcuts');
    await fireEvent.click(screen.getByRole('button', { name: 'Reset Pause or resume' }));
    const hint = 'This combination cannot be used. Include a modifier key.';
    expect(await screen.findByText(hint)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Reset No Interruptions' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Clear No Interruptions' }) as HTMLButtonElement).disabled).toBe(true);

    await fireEvent.click(screen.getByRole('button', { name: 'General' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Shortcuts' }));
    expect(screen.getByText(hint)).toBeTruthy();
    bridge.answers.validate_shortcut = async ({ shortcut }) => shortcut;
    await fireEvent.click(screen.getByRole('button', { name: 'Reset Pause or resume' }));
    await waitFor(() => expect(screen.queryByText(hint)).toBeNull());
  });

  it('offers the native test report in development builds only', async () => {
    await renderLoaded();
    expect(screen.queryByRole('button', { name: 'Send test report' })).toBeNull();
    cleanup();

    build.development = true;
    await renderLoaded();
    await fireEvent.click(screen.getByRole('button', { name: 'Send test report' }));
    await waitFor(() => expect(bridge.sent('test_sentry_error')).toEqual([{}]));
    expect(await screen.findByText('Test report handed to the crash reporter')).toBeTruthy();
  });

  describe('meeting detection', () => {
    const device = (id: string, name: string, deviceType: string) => ({ id, name, deviceType });

    it('fetches the device lists once, also while detection is off, and stores only unticked devices', async () => {
      bridge.answers.refresh_meeting_devices = async () => [
        [device('mic-a', 'Built-in Microphone', 'microphone'), device('mic-b', 'USB Headset', 'microphone')],
        [device('cam-0', 'Integrated Camera', 'camera')]
      ];
      await openSection('Meeting Detection');
      await waitFor(() => expect(bridge.sent('refresh_meeting_devices')).toHaveLength(1));
      expect(screen.queryByRole('checkbox')).toBeNull();
      await fireEvent.click(screen.getByRole('button', { name: 'General' }));
      await fireEvent.click(screen.getByRole('button', { name: 'Meeting Detection' }));
      expect(bridge.sent('refresh_meeting_devices')).toHaveLength(1);
      expect(bridge.sent('get_meeting_detection_diagnostics')).toHaveLength(1);

      vi.useFakeTimers();
      await fireEvent.click(screen.getByRole('switch', { name: 'Meeting detection' }));
      const headset = screen.getByRole('checkbox', { name: 'USB Headset' }) as HTMLInputElement;
      expect(headset.checked).toBe(true);
      expect((screen.getByRole('checkbox', { name: 'Integrated Camera' }) as HTMLInputElement).checked).toBe(false);
      await fireEvent.click(headset);
      await fireEvent.click(screen.getByRole('checkbox', { name: 'Integrated Camera' }));
      let record = await savedRecord();
      expect(record.meetingDetectionEnabled).toBe(true);
      expect(record.excludedMicrophones).toEqual(['mic-b']);
      expect(record.excludedCameras).toEqual([]);
      await fireEvent.click(headset);
      record = await savedRecord();
      expect(record.excludedMicrophones).toEqual([]);

      await fireEvent.click(screen.getByRole('button', { name: 'Refresh devices' }));
      expect(bridge.sent('refresh_meeting_devices')).toHaveLength(2);
    });

    it.each([
      [{ pwDumpAvailable: false, pactlAvailable: false }, 'Audio devices cannot be read'],
      [{ pwDumpAvailable: true, pactlAvailable: false }, 'No microphones or cameras found']
    ])('explains empty lists on Linux from the diagnostics (%o)', async (tools, title) => {
      stored = { ...stored, meetingDetectionEnabled: true };
      bridge.answers.refresh_meeting_devices = async () => [[], []];
      bridge.answers.get_meeting_detection_diagnostics = async () => ({
        supported: true,
        linux: { ...tools, v4l2SysfsAvailable: true }
      });
      await openSection('Meeting Detection');
      expect(await screen.findByText(title)).toBeTruthy();
      expect(screen.getAllByText('No devices found')).toHaveLength(2);
    });

    it('keeps the lists it had when a refresh fails', async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      stored = { ...stored, meetingDetectionEnabled: true };
      bridge.answers.refresh_meeting_devices = async () => [[device('mic-a', 'Built-in Microphone', 'microphone')], []];
      await openSection('Meeting Detection');
      await screen.findByRole('checkbox', { name: 'Built-in Microphone' });
      bridge.answers.refresh_meeting_devices = () => Promise.reject('sound server gone');
      await fireEvent.click(screen.getByRole('button', { name: 'Refresh devices' }));
      await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to refresh meeting devices', 'sound server gone'));
      expect(screen.getByRole('checkbox', { name: 'Built-in Microphone' })).toBeTruthy();
      expect((screen.getByRole('button', { name: 'Refresh devices' }) as HTMLButtonElement).disabled).toBe(false);
    });
  });

  describe('appearance', () => {
    it('imports a picked picture and stores its copy with the custom theme in one save', async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      await openSection('Appearance');
      // A cancelled picker imports nothing.
      bridge.answers['plugin:dialog|open'] = async () => null;
      await fireEvent.click(screen.getByRole('button', { name: 'Choose picture' }));
      await waitFor(() => expect(bridge.sent('plugin:dialog|open')).toHaveLength(1));
      expect(bridge.sent('plugin:dialog|open')[0]).toEqual({
        options: {
          multiple: false,
          directory: false,
          filters: [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'webp'] }]
        }
      });
      // A failed import is logged and changes nothing either.
      bridge.answers['plugin:dialog|open'] = async () => '/home/u/Pictures/Sea.PNG';
      bridge.answers.import_custom_background = () => Promise.reject('Selected file does not exist');
      await fireEvent.click(screen.getByRole('button', { name: 'Choose picture' }));
      await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to import custom background', 'Selected file does not exist'));

      const copy = '/home/u/.local/share/org.halcyra.Halcyra/backgrounds/custom.PNG';
      bridge.answers.import_custom_background = async () => copy;
      vi.useFakeTimers();
      await fireEvent.click(screen.getByRole('button', { name: 'Choose picture' }));
      await vi.advanceTimersByTimeAsync(0);
      expect(bridge.sent('import_custom_background')).toEqual([
        { sourcePath: '/home/u/Pictures/Sea.PNG' },
        { sourcePath: '/home/u/Pictures/Sea.PNG' }
      ]);
      expect(screen.getByTitle(copy)).toBeTruthy();
      await vi.advanceTimersByTimeAsync(1000);
      const saves = bridge.sent('update_settings').map((call) => call.newSettings as AppSettings);
      expect(saves.map((record) => [record.theme, record.customBackgroundPath])).toEqual([['custom', copy]]);
    });

    it.each([
      [false, true],
      [true, false]
    ])('in light mode hides the background; the panel position shows off GNOME (GNOME %s)', async (isGnome, position) => {
      bridge.answers.get_platform_flags = async () => ({
        isGnome,
        isLinux: true,
        isMacos: false,
        isWindows: false,
        isWindowsStore: false
      });
      await openSection('Appearance');
      await waitFor(() => expect(bridge.sent('get_platform_flags')).toHaveLength(1));
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(screen.getByLabelText('Break background')).toBeTruthy();
      vi.useFakeTimers();
      await fireEvent.click(screen.getByRole('button', { name: /^Light/ }));
      expect(screen.queryByLabelText('Break background')).toBeNull();
      expect(screen.queryByLabelText('Panel position') !== null).toBe(position);
      if (position) {
        await fireEvent.change(screen.getByLabelText('Panel position'), { target: { value: 'top-left' } });
      }
      const record = await savedRecord();
      expect(record.breakMode).toBe('light');
      expect(record.lightBreakPosition).toBe(position ? 'top-left' : 'bottom-right');
    });

    it('asks the native side for the previews', async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      bridge.answers.show_break_overlay_preview = () => Promise.reject('no screen');
      await openSection('Appearance');
      await fireEvent.click(screen.getByRole('button', { name: 'Preview break' }));
      await fireEvent.click(screen.getByRole('button', { name: 'Preview posture flash' }));
      expect(bridge.calls.map((call) => call.cmd)).toEqual(
        expect.arrayContaining(['show_break_overlay_preview', 'show_posture_flash'])
      );
      await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to preview break overlay', 'no screen'));
    });
  });
});
