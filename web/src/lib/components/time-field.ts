// The editing rules of the time field's segments (TimeField.svelte), kept apart from the component so that
// they read as a table: typing digits, stepping with the arrow keys, and the 12-hour clock's hours.

export type SegmentRange = { min: number; max: number };

export const HOURS_24: SegmentRange = { min: 0, max: 23 };
export const HOURS_12: SegmentRange = { min: 1, max: 12 };
export const MINUTES: SegmentRange = { min: 0, max: 59 };

export type Typed = {
  /** The digits typed into the segment so far, kept while another digit may follow. */
  pending: string;
  /** The segment's new value, or null while the digits typed are no value of the range ("0" of an hour 1-12). */
  value: number | null;
  /** No further digit fits: the field moves on to the next segment. */
  done: boolean;
};

/**
 * One digit typed into a segment, as a native time field takes it: "1" then "4" gives 14; a first digit
 * that no second one can follow ("3" for an hour 0-23, "7" for a minute) is the whole value; a second
 * digit that would leave the range starts the segment again with that digit.
 */
export function typeDigit(pending: string, digit: string, range: SegmentRange): Typed {
  const candidate = pending + digit;
  if (pending !== '' && Number(candidate) > range.max) {
    return typeDigit('', digit, range);
  }
  const number = Number(candidate);
  const done = candidate.length >= 2 || number * 10 > range.max;
  const value = number >= range.min && number <= range.max ? number : null;
  return { pending: done ? '' : candidate, value, done: done && value !== null };
}

/** A step up or down from `value` (none yet: from the range's end), going round at either end. */
export function step(value: number | null, delta: 1 | -1, range: SegmentRange): number {
  if (value === null) {
    return delta > 0 ? range.min : range.max;
  }
  const size = range.max - range.min + 1;
  return ((((value - range.min + delta) % size) + size) % size) + range.min;
}

/** The hour 1-12 that a 12-hour clock shows for an hour 0-23. */
export function hourOn12(hour: number): number {
  return hour % 12 === 0 ? 12 : hour % 12;
}

/** The hour 0-23 of an hour 1-12 in the morning or the afternoon. */
export function hourOn24(hour12: number, afternoon: boolean): number {
  return (hour12 % 12) + (afternoon ? 12 : 0);
}

/** The settings' "HH:MM" text of an hour and a minute; "" while either is missing. */
export function clockValue(hour: number | null, minute: number | null): string {
  if (hour === null || minute === null) {
    return '';
  }
  return `${String(hour).padStart(2, '0')}:${String(minute).padStart(2, '0')}`;
}
