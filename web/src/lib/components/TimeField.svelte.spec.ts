import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadLocale } from '$lib/i18n';
import { forgetHourCycle } from '$lib/i18n/clock';
import { endPageTest, fakeBridge } from '$lib/testing/fake-bridge';
import TimeField from './TimeField.svelte';

let bridge: ReturnType<typeof fakeBridge>;

beforeEach(async () => {
  forgetHourCycle();
  bridge = fakeBridge();
  await loadLocale('en-US');
});

afterEach(() => endPageTest());

// The field on the system's `cycle` clock; the values it reported, in order.
async function field(value: string, cycle: 'h23' | 'h12') {
  bridge.answers.get_time_format = async () => ({ hourCycle: cycle });
  const reported: string[] = [];
  render(TimeField, { value, label: 'Start', onchange: (next: string) => reported.push(next) });
  await waitFor(() => expect(bridge.sent('get_time_format')).toHaveLength(1));
  if (cycle === 'h12') {
    await waitFor(() => expect(period()).not.toBeNull());
  }
  return reported;
}

const segment = (name: 'Hour' | 'Minute') =>
  document.querySelector(`[data-segment=${name.toLowerCase()}]`) as HTMLInputElement;
const period = () => document.querySelector('[data-segment=period]') as HTMLSelectElement | null;

async function type(name: 'Hour' | 'Minute', keys: string[]) {
  for (const key of keys) {
    await fireEvent.keyDown(segment(name), { key });
  }
}

describe('the time field', () => {
  it.each([
    ['h23', 'en-US', '14:05', ['14', '05'], null],
    ['h23', 'es-ES', '00:30', ['00', '30'], null],
    ['h12', 'en-US', '14:05', ['02', '05'], 'PM'],
    ['h12', 'en-US', '00:30', ['12', '30'], 'AM'],
    ['h12', 'es-ES', '14:05', ['02', '05'], 'p. m.']
  ] as const)("shows on the system's %s clock in %s %s as %j %s", async (cycle, tag, value, segments, words) => {
    await loadLocale(tag);
    await field(value, cycle);
    expect([segment('Hour').value, segment('Minute').value]).toEqual(segments);
    const select = period();
    expect(select === null ? null : select.selectedOptions[0].textContent?.replace(/\s/g, ' ')).toBe(words);
  });

  it('takes typed digits as a native field does and moves on to the minute', async () => {
    const reported = await field('09:00', 'h23');
    expect(screen.getByRole('group', { name: 'Start' })).toBeTruthy();
    expect(screen.getByRole('spinbutton', { name: 'Hour' })).toBe(segment('Hour'));
    segment('Hour').focus();
    await type('Hour', ['1', '7']);
    expect(document.activeElement).toBe(segment('Minute'));
    await type('Minute', ['4', '5']);
    // Each digit reports at once, as a native field's input events do.
    expect(reported).toEqual(['01:00', '17:00', '17:04', '17:45']);
    expect([segment('Hour').value, segment('Minute').value]).toEqual(['17', '45']);
  });

  it('on a 12-hour clock writes the afternoon as hours 12 to 23', async () => {
    const reported = await field('09:00', 'h12');
    await type('Hour', ['5']);
    await fireEvent.change(period()!, { target: { value: 'pm' } });
    await type('Hour', ['1', '2']);
    await fireEvent.change(period()!, { target: { value: 'am' } });
    expect(reported).toEqual(['05:00', '17:00', '13:00', '12:00', '00:00']);
  });

  it('steps with the arrow keys, going round at either end', async () => {
    const reported = await field('23:59', 'h23');
    await type('Hour', ['ArrowUp']);
    await type('Minute', ['ArrowUp', 'ArrowDown', 'ArrowDown']);
    expect(reported).toEqual(['00:59', '00:00', '00:59', '00:58']);
  });

  it('an emptied segment gives an empty value and keeps the other one', async () => {
    const reported = await field('08:30', 'h23');
    await type('Minute', ['Backspace']);
    expect(segment('Minute').value).toBe('--');
    expect(segment('Hour').value).toBe('08');
    await type('Minute', ['1', '5']);
    expect(reported).toEqual(['', '08:01', '08:15']);
  });

  it('writes nothing but digits into a segment', async () => {
    const reported = await field('08:30', 'h23');
    const hour = segment('Hour');
    const letter = new KeyboardEvent('keydown', { key: 'x', bubbles: true, cancelable: true });
    hour.dispatchEvent(letter);
    expect(letter.defaultPrevented).toBe(true);
    // Pasted text: its last two digits when they are an hour; anything else leaves the hour as it was.
    await fireEvent.input(hour, { target: { value: 'at 7' } });
    await fireEvent.input(hour, { target: { value: '99' } });
    await vi.waitFor(() => expect(hour.value).toBe('07'));
    expect(reported).toEqual(['07:30']);
  });
});
