// What the Appearance section offers: the break backgrounds, the light-break panel's places, and how a
// picture of the user's own is chosen and imported.

import type { LightBreakPosition } from '$lib/commands';
import { invoke } from '$lib/ipc';

export const THEMES = ['random', 'forest', 'ocean', 'mountains', 'desert', 'custom'] as const;

export const LIGHT_BREAK_POSITIONS: { value: LightBreakPosition; key: string }[] = [
  { value: 'bottom-right', key: 'settings.breakMode.position.bottomRight' },
  { value: 'bottom-left', key: 'settings.breakMode.position.bottomLeft' },
  { value: 'top-right', key: 'settings.breakMode.position.topRight' },
  { value: 'top-left', key: 'settings.breakMode.position.topLeft' },
  { value: 'center', key: 'settings.breakMode.position.center' }
];

export const PICTURE_FILTER = { name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'webp'] };

/**
 * Lets the user pick one picture with the desktop's file chooser. Answers its path, or null when the
 * chooser was cancelled or answered several files. The page never uses the path itself: the native side
 * copies the file into the program's own folder and answers where the copy is.
 */
export async function pickPicture(): Promise<string | null> {
  const chosen = await invoke<unknown>('plugin:dialog|open', {
    options: { multiple: false, directory: false, filters: [PICTURE_FILTER] }
  });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

/** A long path on one line: its start and its end, which names the file, around an ellipsis. */
export function shortenPath(path: string, max = 56): string {
  if (path.length <= max) return path;
  const tail = Math.ceil((max - 1) * 0.65);
  return `${path.slice(0, max - 1 - tail)}…${path.slice(path.length - tail)}`;
}
