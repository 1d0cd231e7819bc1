// Key combinations as accelerator text ("CmdOrCtrl+Shift+P"): built from a key event, shown on a key
// cap, checked for combinations used twice.

import type { AppSettings } from '$lib/commands';

export type ShortcutPlatform = 'mac' | 'win' | 'linux';
export type ShortcutField = 'shortcutPauseResume' | 'shortcutSkipBreak' | 'shortcutOpenSettings' | 'shortcutNoInterruptions';

export interface ShortcutAction {
  field: ShortcutField;
  titleKey: string;
  descKey: string;
}

export const shortcutFields: ShortcutField[] = [
  'shortcutPauseResume',
  'shortcutSkipBreak',
  'shortcutOpenSettings',
  'shortcutNoInterruptions'
];

export const shortcutDefaults: Record<ShortcutField, string | null> = {
  shortcutPauseResume: 'CmdOrCtrl+Shift+P',
  shortcutSkipBreak: 'CmdOrCtrl+Shift+S',
  shortcutOpenSettings: 'CmdOrCtrl+Shift+R',
  shortcutNoInterruptions: null
};

export const shortcutActions: ShortcutAction[] = [
  { field: 'shortcutPauseResume', titleKey: 'settings.shortcuts.pauseResume', descKey: 'settings.shortcuts.pauseResumeDesc' },
  { field: 'shortcutSkipBreak', titleKey: 'settings.shortcuts.skipBreak', descKey: 'settings.shortcuts.skipBreakDesc' },
  { field: 'shortcutOpenSettings', titleKey: 'settings.shortcuts.openSettings', descKey: 'settings.shortcuts.openSettingsDesc' },
  {
    field: 'shortcutNoInterruptions',
    titleKey: 'settings.shortcuts.noInterruptions',
    descKey: 'settings.shortcuts.noInterruptionsDesc'
  }
];

/** The platform a user-agent text names. */
export function platformFromUserAgent(userAgent: string): ShortcutPlatform {
  if (userAgent.includes('Mac')) return 'mac';
  if (userAgent.includes('Win')) return 'win';
  return 'linux';
}

const MODIFIER_KEYS = new Set(['Meta', 'Control', 'Shift', 'Alt', 'Super', 'OS']);

type KeyEventLike = Pick<KeyboardEvent, 'code' | 'key' | 'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey'>;

/**
 * The accelerator text of a key event, or null while only modifiers are held or no modifier is. On Linux
 * the Meta flag is the Super key and is written as "Super".
 */
export function shortcutFromEvent(event: KeyEventLike, platform: ShortcutPlatform = 'mac'): string | null {
  let key: string | null = null;
  const code = event.code ?? '';
  if (/^Key[A-Z]$/.test(code)) key = code.slice(3);
  else if (/^Digit[0-9]$/.test(code)) key = code.slice(5);
  else if (code.startsWith('Arrow')) key = code.slice(5);
  else if (event.key) {
    if (event.key === ' ') key = 'Space';
    else if (event.key.length === 1) key = event.key.toUpperCase();
    else key = event.key;
  }
  if (!key || MODIFIER_KEYS.has(key)) return null;
  const modifiers: string[] = [];
  if (event.metaKey && platform !== 'linux') modifiers.push('CmdOrCtrl');
  if (event.ctrlKey) modifiers.push('Ctrl');
  if (event.altKey) modifiers.push(platform === 'mac' ? 'Option' : 'Alt');
  if (event.shiftKey) modifiers.push('Shift');
  if (event.metaKey && platform === 'linux') modifiers.push('Super');
  if (modifiers.length === 0) return null;
  return [...modifiers, key].join('+');
}

/** The text on a key cap: "—" for no shortcut, the platform's names of the modifiers otherwise. */
export function formatShortcutForDisplay(shortcut: string | null | undefined, platform: ShortcutPlatform = 'mac'): string {
  if (!shortcut) return '—';
  return shortcut
    .split('+')
    .map((raw) => {
      const part = raw.trim();
      if (part === 'CmdOrCtrl') return platform === 'mac' ? '⌘' : 'Ctrl';
      if (part === 'Super' || part === 'Meta') return platform === 'mac' ? '⌘' : 'Super';
      if (/^Key[A-Za-z]$/.test(part)) return part.slice(3).toUpperCase();
      if (/^Digit[0-9]$/.test(part)) return part.slice(5);
      if (part === 'Cmd' || part === 'Command') return '⌘';
      if (part === 'Control') return 'Ctrl';
      if (part === 'Option') return '⌥';
      return part;
    })
    .join(' + ');
}

/** A stored text that cannot be a combination (no "+") becomes its field's default. */
export function applyShortcutFallback(settings: AppSettings): void {
  for (const field of shortcutFields) {
    const value = settings[field];
    if (value && !value.includes('+')) settings[field] = shortcutDefaults[field];
  }
}

export interface ShortcutErrors {
  errors: Record<ShortcutField, string | null>;
  conflict: Record<ShortcutField, boolean>;
}

export function emptyShortcutErrors(): ShortcutErrors {
  const errors = {} as Record<ShortcutField, string | null>;
  const conflict = {} as Record<ShortcutField, boolean>;
  for (const field of shortcutFields) {
    errors[field] = null;
    conflict[field] = false;
  }
  return { errors, conflict };
}

const CONTROL_NAMES = new Set(['ctrl', 'control']);
const SUPER_NAMES = new Set(['super', 'meta', 'cmd', 'command']);
const KEY_ALIASES: Record<string, string> = { return: 'enter', esc: 'escape', del: 'delete' };

/**
 * The combination a text stands for, whatever its spelling: the set of modifiers and the key, as one
 * comparable text ("ctrl+shift|s"). "CmdOrCtrl+Shift+S" and "Ctrl+Shift+S" are the same keys off a Mac,
 * "Shift+Ctrl+KeyS" too. A text that cannot be read compares by itself.
 */
export function shortcutCombination(text: string, platform: ShortcutPlatform = 'linux'): string {
  const parts = text.split('+').map((part) => part.trim().toLowerCase());
  const keyPart = parts.pop() ?? '';
  const modifiers = new Set<string>();
  for (const part of parts) {
    if (part === 'cmdorctrl' || part === 'commandorcontrol') modifiers.add(platform === 'mac' ? 'super' : 'ctrl');
    else if (CONTROL_NAMES.has(part)) modifiers.add('ctrl');
    else if (SUPER_NAMES.has(part)) modifiers.add('super');
    else if (part === 'alt' || part === 'option') modifiers.add('alt');
    else if (part === 'shift') modifiers.add('shift');
    else return text;
  }
  let key = keyPart;
  if (/^key[a-z]$/.test(key)) key = key.slice(3);
  else if (/^digit[0-9]$/.test(key)) key = key.slice(5);
  key = KEY_ALIASES[key] ?? key;
  const order = ['ctrl', 'alt', 'shift', 'super'];
  return `${order.filter((modifier) => modifiers.has(modifier)).join('+')}|${key}`;
}

/**
 * Marks every field whose combination another field shares (compared after reading both texts, so two
 * spellings of the same keys collide), naming the first other action with it.
 */
export function recomputeShortcutConflicts(
  settings: AppSettings,
  state: ShortcutErrors,
  translate: (key: string, params?: Record<string, unknown>) => string,
  platform: ShortcutPlatform = 'linux'
): void {
  const combinationOf = (field: ShortcutField) => {
    const value = settings[field];
    return value ? shortcutCombination(value, platform) : null;
  };
  for (const action of shortcutActions) {
    const field = action.field;
    const value = settings[field];
    const validationError = state.errors[field] !== null && !state.conflict[field];
    if (!value) {
      if (state.conflict[field]) state.errors[field] = null;
      state.conflict[field] = false;
      continue;
    }
    const combination = combinationOf(field);
    const other = shortcutActions.find(
      (candidate) => candidate.field !== field && combinationOf(candidate.field) === combination
    );
    if (other && !validationError) {
      state.errors[field] = translate('settings.shortcuts.conflict', { action: translate(other.titleKey) });
      state.conflict[field] = true;
    } else if (other) {
      state.conflict[field] = false;
    } else {
      if (state.conflict[field]) state.errors[field] = null;
      state.conflict[field] = false;
    }
  }
}
