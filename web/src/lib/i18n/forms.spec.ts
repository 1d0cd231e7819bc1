import { describe, expect, test, vi } from 'vitest';
import { timeOfDay, unitText, withUnit, type Unit } from './forms';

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
  test.each([
    ['en-US', /^02:05\sPM$/],
    ['es-ES', /^14:05$/]
  ])('in %s', (locale, expected) => {
    vi.stubEnv('TZ', 'UTC');
    expect(timeOfDay(new Date('2026-12-17T14:05:00Z'), locale)).toMatch(expected);
    expect(timeOfDay('2026-12-17T14:05:00Z', locale)).toMatch(expected);
    vi.unstubAllEnvs();
  });
});
