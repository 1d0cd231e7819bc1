// The records that cross the boundary between the pages and the native side, with the native side's
// JSON keys (camelCase; snake_case for the analytics metadata).

export type BreakState =
  | 'idle'
  | 'working'
  | 'shortBreak'
  | 'longBreak'
  | 'postureReminder'
  | 'preBreakWarning'
  | 'dailyLimitReached';

export type PauseReason = 'manual' | 'idleAuto' | 'breakActivity';

export interface TimerState {
  state: BreakState;
  remainingSeconds: number;
  totalSeconds: number;
  breaksCompleted: number;
  isPaused: boolean;
  pauseReason?: PauseReason | null;
}

export type DayOfWeek = 'monday' | 'tuesday' | 'wednesday' | 'thursday' | 'friday' | 'saturday' | 'sunday';
export type WorkingHoursMode = 'simple' | 'advanced';
export type BreakMode = 'fullscreen' | 'light';
export type LightBreakPosition = 'top-left' | 'top-right' | 'bottom-right' | 'bottom-left' | 'center';
export type BreakDiscipline = 'relaxed' | 'balanced' | 'strict';

/** A time of day on a 24-hour clock, "HH:MM". */
export interface TimeRange {
  start: string;
  end: string;
}

export interface SimpleWorkingHours {
  timeRange: TimeRange;
  activeDays: DayOfWeek[];
}

/** One time range per day, or null for a day off. */
export type AdvancedWorkingHours = Record<DayOfWeek, TimeRange | null>;

export interface WorkingHoursConfig {
  enabled: boolean;
  mode: WorkingHoursMode;
  simple: SimpleWorkingHours;
  advanced: AdvancedWorkingHours;
}

/**
 * The user's configuration as "get_settings" answers it. The native record also carries
 * `onboardingCompleted`; the settings page sends back the object it was given, so that key passes
 * through untouched.
 */
export interface AppSettings {
  workDurationMinutes: number;
  shortBreakMinutes: number;
  longBreakMinutes: number;
  breaksUntilLong: number;
  postureReminderMinutes: number;
  postureReminderEnabled: boolean;
  postureFlashDurationMs: number;
  preBreakWarningSeconds: number;
  preBreakNotificationEnabled: boolean;
  cursorBadgeEnabled: boolean;
  autostartEnabled: boolean;
  miniPanelEnabled: boolean;
  theme: string;
  customBackgroundPath?: string | null;
  skipBreakEnabled: boolean;
  snoozeDurationMinutes: number;
  locale: string;
  idlePauseAfterSeconds: number;
  idleResetAfterMinutes: number;
  pauseBreaksOnActivity: boolean;
  meetingDetectionEnabled: boolean;
  excludedMicrophones: string[];
  excludedCameras: string[];
  soundEnabled: boolean;
  soundVolume: number;
  soundBreakStart: string;
  soundBreakEnd: string;
  soundPosture: string;
  soundPrebreak: string;
  shortcutsEnabled: boolean;
  shortcutPauseResume: string | null;
  shortcutSkipBreak: string | null;
  shortcutOpenSettings: string | null;
  shortcutNoInterruptions: string | null;
  workingHours: WorkingHoursConfig;
  breakMode: BreakMode;
  lightBreakPosition: LightBreakPosition;
  breakDiscipline: BreakDiscipline;
  dailyWorkLimitEnabled: boolean;
  dailyWorkLimitHours: number;
  soundClockOut: string;
}

export type MediaDeviceType = 'microphone' | 'camera';

export interface MediaDevice {
  id: string;
  name: string;
  deviceType: MediaDeviceType;
}

export interface MonitorInfo {
  name: string;
  size: { width: number; height: number };
  position: { x: number; y: number };
  scaleFactor: number;
}

export type BreakType = 'short' | 'long';
export type BreakOutcome = 'completed' | 'skipped';

export interface BreakRecord {
  timestamp: string;
  breakType: BreakType;
  outcome: BreakOutcome;
}

export interface BreakStatistics {
  history: BreakRecord[];
  currentStreak: number;
  longestStreak: number;
}

export interface WorkSession {
  startTime: string;
  endTime: string | null;
  durationSeconds: number;
}

export interface DailyWorkSummary {
  date: string;
  sessions: WorkSession[];
  totalSeconds: number;
}

export interface UserStatistics {
  breaks: BreakStatistics;
  dailyWork: DailyWorkSummary[];
  /** The running session; the key is left out when none runs. */
  activeSession?: WorkSession | null;
}

export interface DailyWorkProgress {
  workedSeconds: number;
  limitSeconds: number | null;
  remainingSeconds: number | null;
  progressPercentage: number | null;
  limitEnabled: boolean;
  limitHours: number;
}

export interface PlatformFlags {
  isGnome: boolean;
  isLinux: boolean;
  isMacos: boolean;
  isWindows: boolean;
  isWindowsStore: boolean;
}

/** The clock the system writes times of day with: "h23" for 24 hours, "h12" for 12 hours with AM and PM. */
export type HourCycle = 'h23' | 'h12';

export interface TimeFormat {
  hourCycle: HourCycle;
}

/** Whether the mini panel shows whatever its setting says, and why: on GNOME, or with no tray host. */
export interface MiniPanelRule {
  forced: boolean;
  reason: 'gnome' | 'noTrayHost' | null;
}

export interface AnalyticsMetadata {
  app_version: string;
  os: string;
  arch: string;
  platform: string;
  distribution_channel: string;
}

export interface LinuxMeetingDetectionDiagnostics {
  pwDumpAvailable: boolean;
  pactlAvailable: boolean;
  v4l2SysfsAvailable: boolean;
}

export interface MeetingDetectionDiagnostics {
  supported: boolean;
  linux: LinuxMeetingDetectionDiagnostics | null;
}

/** The wizard's choices, the argument of "apply_onboarding_settings". */
export interface OnboardingSettings {
  workDurationMinutes: number;
  shortBreakMinutes: number;
  longBreakMinutes: number;
  breaksUntilLong: number;
  breakDiscipline: BreakDiscipline;
  postureReminderEnabled: boolean;
  soundEnabled: boolean;
  workingHours: WorkingHoursConfig;
  locale: string;
}

export interface UpdateStatus {
  enabled: boolean;
  available: boolean;
  version: string | null;
}

/** One selectable sound as the pages show it. */
export interface SoundOption {
  id: string;
  name: string;
}

/** The payload of "pre-break-warning". */
export interface PreBreakWarning {
  remainingSeconds: number;
  kind?: BreakType;
}
