// Text that changes every second, shown without costing frames.
//
// After the characters of a text node change in place, which is what `{value}` in markup does on each
// update, WebKit keeps its frame clock ticking at the display's rate for about a third of a second: a
// panel counting seconds then runs a frame loop nearly all the time (some 30 wake-ups a second in our
// process and 20 in the web process, where one would do). Replacing the text node with a new one paints
// the same and costs no frame clock.

import type { Action } from 'svelte/action';

/** `<span use:freshText={value}></span>`: the element shows `value` in a new text node each time it changes. */
export const freshText: Action<HTMLElement, string> = (element, value) => {
  element.textContent = value;
  return {
    update(next: string) {
      if (element.textContent !== next) {
        // Setting textContent removes the old node and inserts a new one; it never edits the old one.
        element.textContent = next;
      }
    }
  };
};
