// How the native side asks a page to show itself: it calls a function the page put on its window, or, when
// the page has not put it there yet, sets a flag that the page reads once it has.

export interface ShowHookNames {
  /** The function the native side calls. */
  schedule: string;
  /** The flag the native side sets while the page has no function yet. */
  pending: string;
}

export const BREAK_SHOW_HOOK: ShowHookNames = { schedule: '__halcyraScheduleShow', pending: '__halcyraPendingShow' };
export const POSTURE_SHOW_HOOK: ShowHookNames = {
  schedule: '__halcyraPostureScheduleShow',
  pending: '__halcyraPosturePendingShow'
};

/**
 * Puts `show` on `target` under the hook's name; a show asked for before runs at once. Answers the
 * function that takes the hook away again.
 */
export function registerShowHook(target: object, names: ShowHookNames, show: () => void): () => void {
  const slots = target as Record<string, unknown>;
  const hook = () => {
    slots[names.pending] = false;
    show();
  };
  slots[names.schedule] = hook;
  if (slots[names.pending] === true) {
    hook();
  }
  return () => {
    if (slots[names.schedule] === hook) {
      delete slots[names.schedule];
    }
  };
}

/** Resolves after the next two animation frames, so a change made now is painted before the next one. */
export function twoFrames(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

export function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
