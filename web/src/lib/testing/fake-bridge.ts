// A page bridge for component tests: it records the calls, answers them as the test says, and lets the
// test send events to the page's listeners. Also the page's window and the teardown they share.
import { cleanup } from '@testing-library/svelte';
import { setPageBridge, setPageWindow, type EventMessage } from '$lib/ipc';

export type Call = { cmd: string; args: Record<string, unknown> };

export function fakeBridge() {
  const calls: Call[] = [];
  const handlers = new Map<string, (message: EventMessage<unknown>) => void>();
  // An answer may look at the call's arguments.
  const answers: Record<string, (args: Record<string, unknown>) => Promise<unknown>> = {};
  setPageBridge({
    invoke(cmd, args) {
      calls.push({ cmd, args: args ?? {} });
      return answers[cmd] ? answers[cmd](args ?? {}) : Promise.resolve(null);
    },
    async listen(event, handler) {
      handlers.set(event, handler);
      return async () => handlers.delete(event);
    }
  });
  return {
    calls,
    answers,
    listening(event: string) {
      return handlers.has(event);
    },
    emit(event: string, payload: unknown = null) {
      handlers.get(event)?.({ event, id: 1, payload });
    },
    sent(cmd: string) {
      return calls.filter((call) => call.cmd === cmd).map((call) => call.args);
    }
  };
}

/** Makes the page's window a fake labelled `label`; the names of the window calls it receives, in order. */
export function fakeWindow(label: string): string[] {
  const calls: string[] = [];
  setPageWindow({
    label,
    show: async () => void calls.push('show'),
    hide: async () => void calls.push('hide'),
    close: async () => void calls.push('close'),
    startDragging: async () => void calls.push('startDragging'),
    setSize: async () => void calls.push('setSize')
  });
  return calls;
}

/** Unmounts what the test rendered and takes the fake bridge and window away. */
export function endPageTest(): void {
  cleanup();
  setPageBridge(null);
  setPageWindow(null);
}
