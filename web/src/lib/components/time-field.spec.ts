import { describe, expect, test } from 'vitest';
import { clockValue, hourOn12, hourOn24, HOURS_12, HOURS_24, MINUTES, step, typeDigit, type SegmentRange } from './time-field';

// Types the digits one after the other into a segment: the values it takes and whether it was done.
function typed(digits: string, range: SegmentRange) {
  let pending = '';
  const values: (number | null)[] = [];
  let done = false;
  for (const digit of digits) {
    const next = typeDigit(pending, digit, range);
    pending = next.pending;
    values.push(next.value);
    done = next.done;
  }
  return { values, done };
}

describe('typing into a segment', () => {
  test.each([
    ['14', HOURS_24, [1, 14], true],
    ['3', HOURS_24, [3], true],
    ['2', HOURS_24, [2], false],
    ['25', HOURS_24, [2, 5], true],
    ['00', HOURS_24, [0, 0], true],
    ['7', MINUTES, [7], true],
    ['59', MINUTES, [5, 59], true],
    ['1', HOURS_12, [1], false],
    ['12', HOURS_12, [1, 12], true],
    ['13', HOURS_12, [1, 3], true],
    ['07', HOURS_12, [null, 7], true],
    ['00', HOURS_12, [null, null], false],
    ['2', HOURS_12, [2], true]
  ] as const)('"%s" into %j takes %j, done: %s', (digits, range, values, done) => {
    expect(typed(digits, range)).toEqual({ values, done });
  });
});

describe('stepping a segment', () => {
  test.each([
    [23, 1, HOURS_24, 0],
    [0, -1, HOURS_24, 23],
    [null, 1, HOURS_24, 0],
    [null, -1, MINUTES, 59],
    [12, 1, HOURS_12, 1],
    [1, -1, HOURS_12, 12],
    [30, 1, MINUTES, 31]
  ] as const)('%s by %d in %j is %d', (value, delta, range, expected) => {
    expect(step(value, delta, range)).toBe(expected);
  });
});

describe('the 12-hour clock', () => {
  test.each([
    [0, 12, false],
    [9, 9, false],
    [12, 12, true],
    [23, 11, true]
  ])('hour %d is %d %s', (hour, shown, afternoon) => {
    expect(hourOn12(hour)).toBe(shown);
    expect(hourOn24(shown, afternoon)).toBe(hour);
  });
});

test('the value is "HH:MM" once both segments have one, else empty', () => {
  expect(clockValue(9, 5)).toBe('09:05');
  expect(clockValue(null, 5)).toBe('');
  expect(clockValue(9, null)).toBe('');
});
