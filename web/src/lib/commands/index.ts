// One typed wrapper per native command, the listeners of four native events, the record types and two
// time formatters. A wrapper adds nothing to its call: it resolves with the command's answer or rejects
// with the command's refusal text as it came.
//
// Not wrapped, and called by name where they are used: "get_locale" and "set_locale" (the translations and
// the settings page), "set_update_available", "check_update_with_logging" and
// "download_and_install_update_with_logging" (the update module) and "test_sentry_error".

import { invoke, listen, type UnlistenFn } from '$lib/ipc';
import type {
  AnalyticsMetadata,
  AppSettings,
  BreakRecord,
  DailyWorkProgress,
  DailyWorkSummary,
  MediaDevice,
  MeetingDetectionDiagnostics,
  MiniPanelRule,
  MonitorInfo,
  OnboardingSettings,
  PlatformFlags,
  PreBreakWarning,
  SoundOption,
  TimeFormat,
  TimerState,
  UpdateStatus,
  UserStatistics
} from './types';

export type * from './types';
export type { UnlistenFn } from '$lib/ipc';
export { formatDuration, formatTime } from './format';

// --- settings ---

export const getSettings = () => invoke<AppSettings>('get_settings');
export const updateSettings = (settings: AppSettings) => invoke<null>('update_settings', { newSettings: settings });
export const importCustomBackground = (sourcePath: string) =>
  invoke<string>('import_custom_background', { sourcePath });
export const setWindowsStartupTaskEnabled = (enabled: boolean) =>
  invoke<boolean>('set_windows_startup_task_enabled', { enabled });

// --- timer ---

export const getTimerState = () => invoke<TimerState>('get_timer_state');
export const startTimer = () => invoke<null>('start_timer');
export const pauseTimer = () => invoke<null>('pause_timer');
export const resumeTimer = () => invoke<null>('resume_timer');
export const stopTimer = () => invoke<null>('stop_timer');
export const skipBreak = () => invoke<null>('skip_break');
export const postponeBreak = (seconds: number) => invoke<null>('postpone_break', { seconds });
export const snoozeBreak = (seconds: number) => invoke<null>('snooze_break', { seconds });
export const snoozeLightBreak = () => invoke<null>('snooze_light_break');
export const dismissDailyLimit = () => invoke<null>('dismiss_daily_limit');
export const getDailyWorkProgress = () => invoke<DailyWorkProgress>('get_daily_work_progress');
export const isWithinWorkingHours = () => invoke<boolean>('is_within_working_hours');
export const getNoInterruptionsMode = () => invoke<boolean>('get_no_interruptions_mode');
export const setNoInterruptionsMode = (enabled: boolean) => invoke<null>('set_no_interruptions_mode', { enabled });
export const toggleNoInterruptionsMode = () => invoke<boolean>('toggle_no_interruptions_mode');

// --- statistics ---

export const getStatistics = () => invoke<UserStatistics>('get_statistics');
export const getWorkHistory = (days: number) => invoke<DailyWorkSummary[]>('get_work_history', { days });
export const getRecentBreaks = (count: number) => invoke<BreakRecord[]>('get_recent_breaks', { count });
export const getTodayWorkSummary = () => invoke<DailyWorkSummary>('get_today_work_summary');
export const resetStatistics = () => invoke<null>('reset_statistics');

// --- meetings ---

export const isInMeeting = () => invoke<boolean>('is_in_meeting');
export const getAvailableMicrophones = () => invoke<MediaDevice[]>('get_available_microphones');
export const getAvailableCameras = () => invoke<MediaDevice[]>('get_available_cameras');
export const refreshMeetingDevices = () =>
  invoke<[MediaDevice[], MediaDevice[]]>('refresh_meeting_devices');
export const getMeetingDetectionDiagnostics = () =>
  invoke<MeetingDetectionDiagnostics>('get_meeting_detection_diagnostics');

// --- application shell ---

export const getPlatformFlags = () => invoke<PlatformFlags>('get_platform_flags');
export const getTimeFormat = () => invoke<TimeFormat>('get_time_format');
export const getMiniPanelRule = () => invoke<MiniPanelRule>('get_mini_panel_rule');
/** A blank or null text is allowed: it answers null, "no shortcut". */
export const validateShortcut = (shortcut: string | null) =>
  invoke<string | null>('validate_shortcut', { shortcut: shortcut ?? null });
export const getAnalyticsId = () => invoke<string>('get_analytics_id');
export const getAnalyticsMetadata = () => invoke<AnalyticsMetadata>('get_analytics_metadata');
export const shouldShowOnboarding = () => invoke<boolean>('should_show_onboarding');
export const applyOnboardingSettings = (onboarding: OnboardingSettings) =>
  invoke<null>('apply_onboarding_settings', { onboarding });
export const finishOnboarding = () => invoke<null>('finish_onboarding');
export const getUpdateStatus = () => invoke<UpdateStatus>('get_update_status');

// --- break presentation ---

export const getMonitors = () => invoke<MonitorInfo[]>('get_monitors');
export const previewSound = (soundId: string) => invoke<null>('preview_sound', { soundId });
/** The sound list in its native order, each [id, label] pair as a `SoundOption`. */
export async function getAvailableSounds(): Promise<SoundOption[]> {
  const pairs = await invoke<[string, string][]>('get_available_sounds');
  return pairs.map(([id, name]) => ({ id, name }));
}
export const activateOverlayWindow = (windowLabel: string) =>
  invoke<null>('activate_overlay_window', { windowLabel });
export const showBreakOverlay = () => invoke<null>('show_break_overlay_preview');
export const hideBreakOverlay = () => invoke<null>('hide_break_overlay_preview');
export const takeFullBreak = () => invoke<null>('take_full_break');
export const showPostureFlash = () => invoke<null>('show_posture_flash');
export const showSettingsWindow = () => invoke<null>('show_settings_window');
export const showCurrentWindowNoActivate = () => invoke<null>('show_current_window_no_activate');

// --- native events ---

export const listenToTimerUpdates = (callback: (state: TimerState) => void): Promise<UnlistenFn> =>
  listen<TimerState>('timer-update', callback);
export const listenToPreBreakWarning = (callback: (warning: PreBreakWarning) => void): Promise<UnlistenFn> =>
  listen<PreBreakWarning>('pre-break-warning', callback);
export const listenToNoInterruptionsChanges = (callback: (enabled: boolean) => void): Promise<UnlistenFn> =>
  listen<boolean>('no-interruptions-changed', callback);
export const listenToMiniPanelRuleChanges = (callback: (rule: MiniPanelRule) => void): Promise<UnlistenFn> =>
  listen<MiniPanelRule>('mini-panel-rule-changed', callback);
