// Numbers, the units written after them and times of day, as each page language writes them. The unit
// symbols are the pages' own short texts rather than dictionary entries: English keeps "sec", "7.5h" and
// "80%", Spanish writes seconds as "s", a decimal comma, and a space before "h" and "%" ("7,5 h", "80 %").
// Times of day take the system's clock (24 or 12 hours, see clock.ts) and the page language's words.

import type { HourCycle } from '$lib/commands';
import { normalizeLocale } from './translate';

export type Unit = 'min' | 'sec' | 'ms' | 'h' | '%';

type UnitForm = { symbol: string; spaced: boolean };

const UNITS: Record<'en-US' | 'es-ES', Record<Unit, UnitForm>> = {
  'en-US': {
    min: { symbol: 'min', spaced: true },
    sec: { symbol: 'sec', spaced: true },
    ms: { symbol: 'ms', spaced: true },
    h: { symbol: 'h', spaced: false },
    '%': { symbol: '%', spaced: false }
  },
  'es-ES': {
    min: { symbol: 'min', spaced: true },
    sec: { symbol: 's', spaced: true },
    ms: { symbol: 'ms', spaced: true },
    h: { symbol: 'h', spaced: true },
    '%': { symbol: '%', spaced: true }
  }
};

// Spanish keeps a number and its unit on one line; English has always used a plain space.
const SEPARATOR: Record<'en-US' | 'es-ES', string> = { 'en-US': ' ', 'es-ES': '\u00a0' };

/** The unit alone, as it stands after a number field. */
export function unitText(unit: Unit, locale: string): string {
  return UNITS[normalizeLocale(locale)][unit].symbol;
}

/** A number with its unit: "25 min", "7.5h", "80%" in English; "25 min", "7,5 h", "80 %" in Spanish. */
export function withUnit(value: number, unit: Unit, locale: string): string {
  const language = normalizeLocale(locale);
  // No grouping: a thousand milliseconds is "1000 ms", as the slider's own numbers are. Every digit the
  // value has is written, as the plain number would be: a limit is shown as set, never rounded.
  const number = new Intl.NumberFormat(language, { maximumFractionDigits: 20, useGrouping: false }).format(value);
  const { symbol, spaced } = UNITS[language][unit];
  return spaced ? `${number}${SEPARATOR[language]}${symbol}` : `${number}${symbol}`;
}

function clockFormat(locale: string, cycle: HourCycle): Intl.DateTimeFormat {
  return new Intl.DateTimeFormat(normalizeLocale(locale), { hour: '2-digit', minute: '2-digit', hourCycle: cycle });
}

/**
 * A moment's local time of day, two-digit hour and minute on the system's clock, in the page language:
 * "14:30" on a 24-hour clock; "02:30 PM" in English and "02:30 p. m." in Spanish on a 12-hour one.
 */
export function timeOfDay(moment: Date | string, locale: string, cycle: HourCycle): string {
  return clockFormat(locale, cycle).format(new Date(moment));
}

/** The hour (0-23) and minute of a "HH:MM" text as the settings hold it, or null when it is not one. */
export function parseClockText(text: string): { hour: number; minute: number } | null {
  const match = /^(\d{2}):(\d{2})$/.exec(text);
  if (!match) {
    return null;
  }
  const hour = Number(match[1]);
  const minute = Number(match[2]);
  return hour < 24 && minute < 60 ? { hour, minute } : null;
}

/** A "HH:MM" text of the settings written as timeOfDay writes it; any other text is shown as it is. */
export function clockText(text: string, locale: string, cycle: HourCycle): string {
  const time = parseClockText(text);
  if (!time) {
    return text;
  }
  // A day without a daylight-saving change, so that every hour exists.
  return timeOfDay(new Date(2001, 0, 1, time.hour, time.minute), locale, cycle);
}

/** The words for the morning and the afternoon on a 12-hour clock: ["AM", "PM"], ["a. m.", "p. m."]. */
export function dayPeriodNames(locale: string): [string, string] {
  const format = clockFormat(locale, 'h12');
  const word = (hour: number) =>
    format.formatToParts(new Date(2001, 0, 1, hour)).find((part) => part.type === 'dayPeriod')?.value ??
    (hour < 12 ? 'AM' : 'PM');
  return [word(9), word(21)];
}
