import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Autosave, type AutosaveState } from './autosave';

type Record = { value: number };

// A save queue over a record the test edits, with saves the test settles by hand.
function harness() {
  const record = { current: { value: 0 } as Record };
  const pending: { snapshot: Record; resolve: () => void; reject: (error: unknown) => void }[] = [];
  const states: AutosaveState[] = [];
  const taken: Record[] = [];
  const log = { error: vi.fn() };
  const autosave = new Autosave<Record>({
    current: () => record.current,
    save: (snapshot) =>
      new Promise<void>((resolve, reject) => {
        pending.push({ snapshot, resolve, reject });
      }),
    saved: (snapshot) => {
      taken.push(snapshot);
      record.current = snapshot;
    },
    onState: (state) => states.push(state),
    log
  });
  autosave.start();
  const edit = (value: number) => {
    record.current = { value };
    autosave.handleInput();
  };
  return { record, pending, states, taken, log, autosave, edit, last: () => states[states.length - 1] };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('Autosave', () => {
  it('turns a burst of edits into one save of the newest record, a second after the last edit', async () => {
    const h = harness();
    h.edit(1);
    await vi.advanceTimersByTimeAsync(600);
    h.edit(2);
    await vi.advanceTimersByTimeAsync(600);
    h.edit(3);
    await vi.advanceTimersByTimeAsync(999);
    expect(h.pending).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.pending.map((save) => save.snapshot)).toEqual([{ value: 3 }]);
    expect(h.last()).toEqual({ isSaving: true, saveStatus: null });
  });

  it('schedules nothing before the first load', async () => {
    const h = harness();
    const early = new Autosave<Record>({
      current: () => ({ value: 1 }),
      save: async () => h.pending.push({ snapshot: { value: 1 }, resolve() {}, reject() {} }),
      saved() {},
      onState() {}
    });
    early.handleInput();
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.pending).toHaveLength(0);
  });

  it('keeps one save in flight and only the newest snapshot waiting', async () => {
    const h = harness();
    h.edit(1);
    await vi.advanceTimersByTimeAsync(1000);
    h.edit(2);
    await vi.advanceTimersByTimeAsync(1000);
    h.edit(3);
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.pending).toHaveLength(1);
    h.pending[0].resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.pending.map((save) => save.snapshot)).toEqual([{ value: 1 }, { value: 3 }]);
    // A save that ends after newer edits does not put its older values back.
    expect(h.taken).toEqual([]);
    expect(h.last().isSaving).toBe(true);
    h.pending[1].resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.taken).toEqual([{ value: 3 }]);
    expect(h.last()).toEqual({ isSaving: false, saveStatus: 'saved' });
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.last().saveStatus).toBeNull();
  });

  it('reports a refused save, with the native text to the console only, and keeps the edited values', async () => {
    const h = harness();
    h.edit(400);
    await vi.advanceTimersByTimeAsync(1000);
    h.pending[0].reject('workDurationMinutes must be between 1 and 180');
    await vi.advanceTimersByTimeAsync(0);
    expect(h.last()).toEqual({ isSaving: false, saveStatus: 'error' });
    expect(h.record.current).toEqual({ value: 400 });
    expect(h.log.error).toHaveBeenCalledWith('Failed to save settings', 'workDurationMinutes must be between 1 and 180');
  });

  it('gives up waiting after 15 seconds and lets the next save run', async () => {
    const h = harness();
    h.edit(1);
    await vi.advanceTimersByTimeAsync(1000);
    await vi.advanceTimersByTimeAsync(15000);
    expect(h.last()).toEqual({ saveStatus: 'error', isSaving: false });
    expect(h.log.error).toHaveBeenCalledWith('Failed to save settings', new Error('save_timeout'));
    h.edit(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.pending).toHaveLength(2);
  });

  it('drops a save still waiting for its debounce when destroyed, and reports busy meanwhile', async () => {
    const h = harness();
    h.edit(1);
    expect(h.autosave.busy).toBe(true);
    h.autosave.destroy();
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.pending).toHaveLength(0);
  });
});
