// The one way the pages reach the native side: commands through `__HALCYRA_SHELL__.core.invoke` and
// native events through `__HALCYRA_SHELL__.event.listen` (see docs/page-bridge.md). Everything else in
// the pages goes through this module, so page tests can put a fake bridge in its place.

/** What a native event carries to its listeners. */
export type EventMessage<T> = { event: string; id: number; payload: T };

/** Stops listening; resolves once the native side has forgotten the listener. */
export type UnlistenFn = () => Promise<unknown>;

/** The part of the window shell's page interface that the pages use. */
export interface PageBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (message: EventMessage<unknown>) => void): Promise<UnlistenFn>;
}

/** The page's own window, as far as the pages use it. */
export interface PageWindow {
  /** The window's label ("settings", "overlay-0", ...). */
  readonly label: string;
  show(): Promise<unknown>;
  hide(): Promise<unknown>;
  close(): Promise<unknown>;
  /** Lets the user move the window with the pointer held down, as from a title bar. */
  startDragging(): Promise<unknown>;
  setSize(size: { type: 'Logical' | 'Physical'; width: number; height: number }): Promise<unknown>;
}

type ShellGlobal = {
  core: { invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> };
  event: { listen(event: string, handler: (message: EventMessage<unknown>) => void): Promise<UnlistenFn> };
  window?: { getCurrentWindow(): PageWindow };
};

/** The refusal of every call made where no page interface exists (an ordinary browser). */
export const NO_BRIDGE_ERROR = 'The Halcyra page interface is not available';

let replacement: PageBridge | null = null;
let windowReplacement: PageWindow | null = null;

function shellGlobal(): ShellGlobal | undefined {
  if (typeof window === 'undefined') {
    return undefined;
  }
  return (window as unknown as { __HALCYRA_SHELL__?: ShellGlobal }).__HALCYRA_SHELL__;
}

function bridge(): PageBridge | null {
  if (replacement) {
    return replacement;
  }
  const shell = shellGlobal();
  if (!shell) {
    return null;
  }
  return {
    invoke: (cmd, args) => shell.core.invoke(cmd, args ?? {}),
    listen: (event, handler) => shell.event.listen(event, handler)
  };
}

/** Whether the page runs inside the program (the window shell's page interface is on its window). */
export function isInsideApp(): boolean {
  return replacement !== null || shellGlobal() !== undefined;
}

/** Calls a native command; rejects with the command's refusal text as it came. */
export function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const current = bridge();
  if (!current) {
    return Promise.reject(NO_BRIDGE_ERROR);
  }
  return current.invoke(cmd, args ?? {}) as Promise<T>;
}

/** Listens to a native event; the handler gets the event's payload. */
export function listen<T>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  const current = bridge();
  if (!current) {
    return Promise.reject(NO_BRIDGE_ERROR);
  }
  return current.listen(event, (message) => handler(message.payload as T));
}

/** Page tests: answers every call with `fake` until called again with null. */
export function setPageBridge(fake: PageBridge | null): void {
  replacement = fake;
}

/** The page's own window through the window shell's page interface; null outside the program. */
export function currentWindow(): PageWindow | null {
  if (windowReplacement) {
    return windowReplacement;
  }
  return shellGlobal()?.window?.getCurrentWindow() ?? null;
}

/** Page tests: answers currentWindow() with `fake` until called again with null. */
export function setPageWindow(fake: PageWindow | null): void {
  windowReplacement = fake;
}
