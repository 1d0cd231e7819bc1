// The first-run wizard's choices and what they turn into: the rhythm presets, the slider ranges of a
// custom rhythm, and the record that the native side stores at the end. Kept apart from the components so
// that the record the wizard sends can be checked without drawing anything.

import type { BreakDiscipline, DayOfWeek, OnboardingSettings, TimeRange } from '$lib/commands';

export const STEP_COUNT = 6;

export type TimerPreset = 'pomodoro' | 'deepwork' | 'sprints' | 'custom';
export type Schedule = 'always' | 'working';

/** The four numbers of a rhythm: minutes of work, short and long break, work periods per long break. */
export interface Rhythm {
  work: number;
  shortBreak: number;
  longBreak: number;
  cycles: number;
}

export const PRESETS: Record<Exclude<TimerPreset, 'custom'>, Rhythm> = {
  pomodoro: { work: 25, shortBreak: 5, longBreak: 15, cycles: 4 },
  deepwork: { work: 50, shortBreak: 10, longBreak: 30, cycles: 3 },
  sprints: { work: 15, shortBreak: 3, longBreak: 10, cycles: 4 }
};

export const PRESET_ORDER: TimerPreset[] = ['pomodoro', 'deepwork', 'sprints', 'custom'];
export const DISCIPLINES: BreakDiscipline[] = ['relaxed', 'balanced', 'strict'];

export interface SliderRange {
  min: number;
  max: number;
  step: number;
}

/** The custom rhythm's sliders; the first three are minutes, the last a count. */
export const SLIDERS: Record<keyof Rhythm, SliderRange> = {
  work: { min: 10, max: 90, step: 5 },
  shortBreak: { min: 1, max: 15, step: 1 },
  longBreak: { min: 5, max: 45, step: 5 },
  cycles: { min: 2, max: 6, step: 1 }
};

/** The days of the simple working hours that the wizard offers. */
export const WEEKDAYS: DayOfWeek[] = ['monday', 'tuesday', 'wednesday', 'thursday', 'friday'];

export interface WizardChoices {
  preset: TimerPreset;
  rhythm: Rhythm;
  discipline: BreakDiscipline;
  postureReminders: boolean;
  sounds: boolean;
  schedule: Schedule;
  workStart: string;
  workEnd: string;
}

/** What the wizard starts with, and what skipping the setup applies. */
export function initialChoices(): WizardChoices {
  return {
    preset: 'pomodoro',
    rhythm: { ...PRESETS.pomodoro },
    discipline: 'relaxed',
    postureReminders: true,
    sounds: true,
    schedule: 'always',
    workStart: '09:00',
    workEnd: '18:00'
  };
}

/** Choosing a preset sets its numbers; choosing custom keeps the current ones for the sliders. */
export function choosePreset(choices: WizardChoices, preset: TimerPreset): WizardChoices {
  const rhythm = preset === 'custom' ? { ...choices.rhythm } : { ...PRESETS[preset] };
  return { ...choices, preset, rhythm };
}

/** Minutes of work, short and long break joined by slashes: "25/5/15". */
export function rhythmSummary(rhythm: Rhythm): string {
  return `${rhythm.work}/${rhythm.shortBreak}/${rhythm.longBreak}`;
}

/**
 * The record "apply_onboarding_settings" stores. The wizard always sends simple working hours on the
 * weekdays, switched on or off by the schedule, with every advanced day empty. Time fields go as they
 * are: an emptied one is refused by the native side's check, not here.
 */
export function onboardingRecord(choices: WizardChoices, locale: string): OnboardingSettings {
  const timeRange: TimeRange = { start: choices.workStart, end: choices.workEnd };
  return {
    workDurationMinutes: choices.rhythm.work,
    shortBreakMinutes: choices.rhythm.shortBreak,
    longBreakMinutes: choices.rhythm.longBreak,
    breaksUntilLong: choices.rhythm.cycles,
    breakDiscipline: choices.discipline,
    postureReminderEnabled: choices.postureReminders,
    soundEnabled: choices.sounds,
    workingHours: {
      enabled: choices.schedule === 'working',
      mode: 'simple',
      simple: { timeRange, activeDays: [...WEEKDAYS] },
      advanced: {
        monday: null,
        tuesday: null,
        wednesday: null,
        thursday: null,
        friday: null,
        saturday: null,
        sunday: null
      }
    },
    locale
  };
}
