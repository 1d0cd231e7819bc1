// Numbers, the units written after them and times of day, as each page language writes them. The unit
// symbols are the pages' own short texts rather than dictionary entries: English keeps "sec", "7.5h" and
// "80%", Spanish writes seconds as "s", a decimal comma, and a space before "h" and "%" ("7,5 h", "80 %").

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

/** A moment's local clock time, two-digit hour and minute: "02:30 PM" in English, "14:30" in Spanish. */
export function timeOfDay(moment: Date | string, locale: string): string {
  return new Date(moment).toLocaleTimeString(normalizeLocale(locale), { hour: '2-digit', minute: '2-digit' });
}
