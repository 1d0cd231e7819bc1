import { describe, expect, test, vi } from 'vitest';
import { clockText, dayPeriodNames, timeOfDay, unitText, withUnit, type Unit } from './forms';

describe('numbers with units', () => {
  test.each([
    [25, 'min', 'en-US', '25 min'],
    [7.5, 'h', 'en-US', '7.5h'],
    [80, '%', 'en-US', '80%'],
    [1000, 'ms', 'en-US', '1000 ms'],
    [0.0001, 'h', 'en-US', '0.0001h'],
    [25, 'min', 'es-ES', '25\u00a0min'],
    [7.5, 'h', 'es-ES', '7,5\u00a0h'],
    [80, '%', 'es-ES', '80\u00a0%'],
    [1000, 'ms', 'es-ES', '1000\u00a0ms'],
    [0.0001, 'h', 'es-ES', '0,0001\u00a0h'],
    // Any other tag is written as the page would show it: in English.
    [7.5, 'h', 'fr-FR', '7.5h']
  ] as const)('%d %s in %s is "%s"', (value, unit, locale, expected) => {
    expect(withUnit(value, unit as Unit, locale)).toBe(expected);
  });

  test.each([
    ['en-US', 'sec'],
    ['es-ES', 's']
  ])('seconds after a number field in %s read "%s"', (locale, expected) => {
    expect(unitText('sec', locale)).toBe(expected);
    expect(unitText('min', locale)).toBe('min');
  });
});

describe('time of day', () => {
  // The system's clock decides 24 or 12 hours whatever the page language; the language gives the words.
  test.each([
    ['en-US', 'h23', /^14:05$/, /^00:30$/],
    ['es-ES', 'h23', /^14:05$/, /^00:30$/],
    ['en-US', 'h12', /^02:05\sPM$/, /^12:30\sAM$/],
    ['es-ES', 'h12', /^02:05\sp\.\sm\.$/, /^12:30\sa\.\sm\.$/]
  ] as const)('in %s on the %s clock', (locale, cycle, afternoon, midnight) => {
    vi.stubEnv('TZ', 'UTC');
    expect(timeOfDay(new Date('2026-12-17T14:05:00Z'), locale, cycle)).toMatch(afternoon);
    expect(timeOfDay('2026-12-17T14:05:00Z', locale, cycle)).toMatch(afternoon);
    expect(timeOfDay('2026-12-17T00:30:00Z', locale, cycle)).toMatch(midnight);
    expect(clockText('14:05', locale, cycle)).toMatch(afternoon);
    expect(clockText('00:30', locale, cycle)).toMatch(midnight);
    vi.unstubAllEnvs();
  });

  test.each(['', '9:00', '24:00', '12:60', 'noon'])('the settings text "%s" is not a time and is shown as it is', (text) => {
    expect(clockText(text, 'en-US', 'h12')).toBe(text);
  });

  test.each([
    ['en-US', ['AM', 'PM']],
    ['es-ES', ['a.\u00a0m.', 'p.\u00a0m.']]
  ])('the day periods in %s', (locale, names) => {
    expect(dayPeriodNames(locale).map((name) => name.replace(/\s/g, '\u00a0'))).toEqual(names);
  });
});
