// The shortcut editor of the settings page: each recorded text is checked by the native side before it
// goes into the editing copy, and every field carries its error and its running check. The state belongs
// to the page rather than to the Shortcuts section, so that a refused combination still shows its error
// after the user looked at another section, until the next change of that field.

import { validateShortcut, type AppSettings } from '$lib/commands';
import type { TranslateFn } from '$lib/i18n';
import {
  emptyShortcutErrors,
  recomputeShortcutConflicts,
  shortcutFields,
  type ShortcutField,
  type ShortcutPlatform
} from './shortcuts';

export interface ShortcutEditorDeps {
  /** The page's editing copy as it is now; an autosave or a reload may have replaced it since. */
  current(): AppSettings | null;
  /** Counts the edit and schedules the save. */
  changed(): void;
  platform: ShortcutPlatform;
}

const INVALID_KEY = 'settings.shortcuts.invalid';

export class ShortcutEditor {
  state = $state(emptyShortcutErrors());
  pending = $state(Object.fromEntries(shortcutFields.map((field) => [field, false])) as Record<ShortcutField, boolean>);
  // Fields whose error is the translated hint rather than a text of its own, so a language change can
  // translate it again.
  private hinted = new Set<ShortcutField>();
  private translate: TranslateFn = (key) => key;

  constructor(private readonly deps: ShortcutEditorDeps) {}

  /** Flags the combinations used twice in the editing copy as it is now. */
  recompute(): void {
    const settings = this.deps.current();
    if (settings) recomputeShortcutConflicts(settings, this.state, this.translate, this.deps.platform);
  }

  /** Puts every shown error into the language of `translate`. */
  refreshTexts(translate: TranslateFn): void {
    this.translate = translate;
    for (const field of this.hinted) this.state.errors[field] = translate(INVALID_KEY);
    this.recompute();
  }

  /** A recorded, cleared or reset combination of one field. */
  async change(field: ShortcutField, value: string | null): Promise<void> {
    if (!this.deps.current()) return;
    const trimmed = value === null ? null : value.trim();
    this.pending[field] = true;
    this.state.errors[field] = null;
    this.state.conflict[field] = false;
    this.hinted.delete(field);
    try {
      const checked = await validateShortcut(trimmed);
      // The editing copy is looked up only now: a save that ended during the check replaced it, and an
      // answer written into the old copy would never be saved.
      const settings = this.deps.current();
      if (settings) settings[field] = checked;
    } catch (error) {
      if (error instanceof Error) {
        this.state.errors[field] = error.message;
      } else {
        // The native refusal arrives as plain text meant for the log; the user gets the translated hint.
        this.state.errors[field] = this.translate(INVALID_KEY);
        this.hinted.add(field);
      }
    }
    this.pending[field] = false;
    this.recompute();
    this.deps.changed();
  }
}
