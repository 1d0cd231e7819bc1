// The system's clock: whether times of day are written with 24 hours or with 12 and AM/PM. It is the
// system's choice (its LC_TIME, read by the native side), not the page language's: an English page on a
// 24-hour desktop writes 14:30, and the time fields show the same as the clocks. The page language still
// chooses the words ("PM", "p. m.").

import { writable, type Readable } from 'svelte/store';
import { getTimeFormat, type HourCycle } from '$lib/commands';

export type { HourCycle } from '$lib/commands';

/**
 * Until the native side has answered, and when it cannot: the POSIX clock, 24 hours, as the settings'
 * own "HH:MM" texts are written.
 */
export const FALLBACK_HOUR_CYCLE: HourCycle = 'h23';

const current = writable<HourCycle>(FALLBACK_HOUR_CYCLE);
let asked: Promise<HourCycle> | null = null;

/** Asks the native side once per page; later calls share the answer. Never rejects. */
export function loadHourCycle(): Promise<HourCycle> {
  asked ??= getTimeFormat().then(
    (format) => {
      const cycle: HourCycle = format?.hourCycle === 'h12' ? 'h12' : FALLBACK_HOUR_CYCLE;
      current.set(cycle);
      return cycle;
    },
    (error) => {
      console.debug('[clock] the system time format is unavailable', error);
      return FALLBACK_HOUR_CYCLE;
    }
  );
  return asked;
}

/** The system's clock; the first subscriber asks the native side for it. */
export const hourCycle: Readable<HourCycle> = {
  subscribe(run, invalidate) {
    void loadHourCycle();
    return current.subscribe(run, invalidate);
  }
};

/** Tests: forget the answer, so that the next subscriber asks again. */
export function forgetHourCycle(): void {
  asked = null;
  current.set(FALLBACK_HOUR_CYCLE);
}
