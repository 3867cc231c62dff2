// The keyboard actions of the client: the action table with its default
// combinations, the user's overrides (kept in local storage and mirrored to
// the back end), the display and matching helpers, and the two ways keybinds
// stop acting: the keybind editor's suspension and the user's "Toggle
// Hotkeys". The document-wide listener lives in keybindManager.ts.
//
// Mirroring: an edit is saved locally at once and uploaded 1 s after the last
// edit. The back end's copy (from the session bundle) replaces the overrides
// without an upload. Uploads only ever carry the table of the account whose
// copy this page holds: edits made before that copy arrives are replayed onto
// it, and a pending upload is dropped when the signed-in account changes.
import { proxy, subscribe } from 'valtio';
import { msg } from '@lingui/core/macro';
import type { MessageDescriptor } from '@lingui/core';
import { apiFetch, API_ENDPOINTS } from '../../core/api/index.ts';
import { authState } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';
import { onBundleSection } from '../../core/servers/index.ts';
import { updatePushToTalkSettings } from '../../voice/index.ts';

const log = logger('KeybindState');

export interface KeyCombo {
  key: string;
  code?: string;
  /** The primary modifier: Command on a Mac, Control elsewhere. */
  ctrl?: boolean;
  alt?: boolean;
  shift?: boolean;
  /** The secondary modifier: Control on a Mac, the Windows key elsewhere. */
  meta?: boolean;
}

export type KeybindCategory = 'navigation' | 'voice' | 'messaging' | 'system';

export interface KeybindAction {
  id: string;
  label: MessageDescriptor;
  category: KeybindCategory;
  defaultCombo: KeyCombo | null;
  worksInInput?: boolean;
}

export type KeybindOverrides = Record<string, KeyCombo | null>;

const ctrl = (key: string, more: Partial<KeyCombo> = {}): KeyCombo => ({ key, ctrl: true, ...more });

/** In table order: the order of matching and of `findConflict`. */
export const KEYBIND_ACTIONS: readonly KeybindAction[] = [
  { id: 'quick_switcher', label: msg`Quick Switcher`, category: 'navigation', defaultCombo: ctrl('k') },
  { id: 'toggle_settings', label: msg`Open Settings`, category: 'navigation', defaultCombo: ctrl(',') },
  { id: 'navigate_server_up', label: msg`Previous Server`, category: 'navigation', defaultCombo: ctrl('ArrowUp', { alt: true }) },
  { id: 'navigate_server_down', label: msg`Next Server`, category: 'navigation', defaultCombo: ctrl('ArrowDown', { alt: true }) },
  { id: 'navigate_channel_up', label: msg`Previous Channel`, category: 'navigation', defaultCombo: { key: 'ArrowUp', alt: true } },
  { id: 'navigate_channel_down', label: msg`Next Channel`, category: 'navigation', defaultCombo: { key: 'ArrowDown', alt: true } },
  { id: 'go_home', label: msg`Go Home`, category: 'navigation', defaultCombo: { key: 'Home', alt: true } },
  { id: 'focus_chat_input', label: msg`Focus Chat Input`, category: 'navigation', defaultCombo: null },
  { id: 'toggle_mute', label: msg`Toggle Mute`, category: 'voice', defaultCombo: ctrl('m', { shift: true }) },
  { id: 'toggle_deafen', label: msg`Toggle Deafen`, category: 'voice', defaultCombo: ctrl('d', { shift: true }) },
  { id: 'toggle_video', label: msg`Toggle Video`, category: 'voice', defaultCombo: ctrl('v', { shift: true }) },
  { id: 'toggle_screen_share', label: msg`Toggle Screen Share`, category: 'voice', defaultCombo: ctrl('s', { shift: true }) },
  { id: 'push_to_talk', label: msg`Push to Talk`, category: 'voice', defaultCombo: null },
  { id: 'disconnect_voice', label: msg`Disconnect from Voice`, category: 'voice', defaultCombo: null },
  { id: 'scroll_chat_up', label: msg`Scroll Chat Up`, category: 'messaging', defaultCombo: { key: 'PageUp' } },
  { id: 'scroll_chat_down', label: msg`Scroll Chat Down`, category: 'messaging', defaultCombo: { key: 'PageDown' } },
  { id: 'mark_channel_read', label: msg`Mark Channel as Read`, category: 'messaging', defaultCombo: { key: 'Escape' }, worksInInput: true },
  { id: 'upload_file', label: msg`Upload File`, category: 'messaging', defaultCombo: ctrl('u', { shift: true }) },
  { id: 'toggle_hotkeys', label: msg`Toggle Hotkeys`, category: 'system', defaultCombo: ctrl('/') },
  { id: 'search', label: msg`Search`, category: 'system', defaultCombo: ctrl('f') },
];

export const CATEGORY_LABELS: Record<KeybindCategory, MessageDescriptor> = {
  navigation: msg`Navigation`,
  voice: msg`Voice & Video`,
  messaging: msg`Messaging`,
  system: msg`System`,
};

export const KEYBINDS_STORAGE_KEY = 'velmor_keybinds';
export const UPLOAD_DELAY_MS = 1000;

/** The browser reports a Mac platform. */
export const IS_MAC: boolean = typeof navigator !== 'undefined' && (navigator.platform ?? '').toLowerCase().includes('mac');

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Keeps the entries that are an unbinding (null) or a combination with a key. */
function cleanOverrides(value: Record<string, unknown>): KeybindOverrides {
  const out: KeybindOverrides = {};
  for (const [id, combo] of Object.entries(value)) {
    if (combo === null) out[id] = null;
    else if (isRecord(combo) && typeof combo.key === 'string' && combo.key !== '') out[id] = { ...combo } as unknown as KeyCombo;
  }
  return out;
}

function loadStoredOverrides(): KeybindOverrides {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(KEYBINDS_STORAGE_KEY) ?? '{}');
    return isRecord(parsed) ? cleanOverrides(parsed) : {};
  } catch {
    return {};
  }
}

export const keybindState = proxy({
  overrides: loadStoredOverrides(),
  /** The keybind editor is open: no action fires. */
  suspended: false,
  /** The user turned the keybinds off with Toggle Hotkeys: only that combination acts (it turns them on). */
  hotkeysOff: false,
});

// --- reading ------------------------------------------------------------------------------

const hasOverride = (id: string) => Object.prototype.hasOwnProperty.call(keybindState.overrides, id);

export function getAction(id: string): KeybindAction | undefined {
  return KEYBIND_ACTIONS.find((action) => action.id === id);
}

/** The override (null when unbound), else the default, else null. */
export function getCombo(id: string): KeyCombo | null {
  if (hasOverride(id)) return keybindState.overrides[id] ?? null;
  return getAction(id)?.defaultCombo ?? null;
}

export type KeybindEntry = KeybindAction & { combo: KeyCombo | null; isCustom: boolean };

export function getAllKeybinds(): KeybindEntry[] {
  return KEYBIND_ACTIONS.map((action) => ({ ...action, combo: getCombo(action.id), isCustom: hasOverride(action.id) }));
}

export function getKeybindsByCategory(): Record<KeybindCategory, KeybindEntry[]> {
  const groups: Record<KeybindCategory, KeybindEntry[]> = { navigation: [], voice: [], messaging: [], system: [] };
  for (const entry of getAllKeybinds()) groups[entry.category].push(entry);
  return groups;
}

export function combosEqual(a: KeyCombo | null | undefined, b: KeyCombo | null | undefined): boolean {
  if (!a && !b) return true;
  if (!a || !b) return false;
  return a.key === b.key && !!a.ctrl === !!b.ctrl && !!a.alt === !!b.alt && !!a.shift === !!b.shift && !!a.meta === !!b.meta;
}

/** The first other action, in table order, whose effective combination is this one. */
export function findConflict(id: string, combo: KeyCombo | null): string | null {
  for (const action of KEYBIND_ACTIONS) {
    if (action.id !== id && combosEqual(getCombo(action.id), combo)) return action.id;
  }
  return null;
}

const KEY_NAMES: Record<string, string> = {
  ' ': 'Space',
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  Escape: 'Esc',
  Delete: 'Del',
  Enter: '↵',
  Tab: 'Tab',
  PageUp: 'PgUp',
  PageDown: 'PgDn',
  Home: 'Home',
  End: 'End',
  Backspace: '⌫',
};

/** "Not set" (from the caller's catalog) for none, else e.g. "Ctrl + Shift + M". */
export function formatCombo(combo: KeyCombo | null | undefined, notSet = 'Not set', mac = IS_MAC): string {
  if (!combo) return notSet;
  const parts: string[] = [];
  if (combo.ctrl) parts.push(mac ? '⌘' : 'Ctrl');
  if (combo.alt) parts.push(mac ? '⌥' : 'Alt');
  if (combo.shift) parts.push(mac ? '⇧' : 'Shift');
  if (combo.meta) parts.push(mac ? '⌃' : 'Win');
  const key = combo.key;
  parts.push(KEY_NAMES[key] ?? ([...key].length === 1 ? key.toUpperCase() : key));
  return parts.join(' + ');
}

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta']);

export function isModifierKey(key: string): boolean {
  return MODIFIER_KEYS.has(key);
}

type KeyPress = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>;

const oneChar = (key: string) => ([...key].length === 1 ? key.toLowerCase() : key);

/** The combination a key press makes (null for a modifier alone); it never uses the secondary modifier. */
export function comboFromEvent(event: KeyPress, mac = IS_MAC): KeyCombo | null {
  if (isModifierKey(event.key)) return null;
  const combo: KeyCombo = { key: oneChar(event.key), code: event.code, ctrl: mac ? event.metaKey : event.ctrlKey };
  if (event.altKey) combo.alt = true;
  if (event.shiftKey) combo.shift = true;
  return combo;
}

export function comboMatches(event: KeyPress, combo: KeyCombo, mac = IS_MAC): boolean {
  if (oneChar(event.key) !== oneChar(combo.key)) return false;
  const primary = mac ? event.metaKey : event.ctrlKey;
  if (primary !== !!combo.ctrl || event.altKey !== !!combo.alt || event.shiftKey !== !!combo.shift) return false;
  if (combo.meta) return mac ? event.ctrlKey : event.metaKey;
  return true;
}

export function hasModifier(combo: KeyCombo): boolean {
  return !!(combo.ctrl || combo.alt || combo.shift || combo.meta);
}

// --- saving and mirroring -------------------------------------------------------------------

type Edit = (overrides: KeybindOverrides) => void;

/** This page holds the back end's copy of this account's table (null: of none yet). */
let hydratedFor: string | null = null;
/** Edits not uploaded yet, and the account they were made under. */
let unsent: { userId: string; edits: Edit[] } | null = null;
let uploadTimer: ReturnType<typeof setTimeout> | null = null;

const signedInUserId = (): string | null => authState.user?.id ?? authState.user?.$id ?? null;

function saveLocally(): void {
  try {
    localStorage.setItem(KEYBINDS_STORAGE_KEY, JSON.stringify(keybindState.overrides));
  } catch {
    // Storage is full or refused: the table holds for this page.
  }
}

function cancelUpload(): void {
  if (uploadTimer !== null) clearTimeout(uploadTimer);
  uploadTimer = null;
}

function scheduleUpload(userId: string): void {
  cancelUpload();
  uploadTimer = setTimeout(() => {
    uploadTimer = null;
    // Another account signed in meanwhile: this table is not theirs.
    if (signedInUserId() !== userId || hydratedFor !== userId) return;
    unsent = null;
    apiFetch(API_ENDPOINTS.KEYBINDS, { method: 'PUT', body: { overrides: { ...keybindState.overrides } } }).catch((error: unknown) =>
      log.warn('Keybind upload failed:', error),
    );
  }, UPLOAD_DELAY_MS);
}

/** Applies a user's edit: saved at once, uploaded later under the account it was made in. */
function edit(change: Edit): void {
  const next = { ...keybindState.overrides };
  change(next);
  keybindState.overrides = next;
  saveLocally();
  const userId = signedInUserId();
  if (!userId) return;
  if (unsent?.userId !== userId) unsent = { userId, edits: [] };
  unsent.edits.push(change);
  if (hydratedFor === userId) scheduleUpload(userId);
}

// A different account (or none) drops what was waiting for the previous one.
let lastUserId = signedInUserId();
subscribe(authState, () => {
  const userId = signedInUserId();
  if (userId === lastUserId) return;
  lastUserId = userId;
  cancelUpload();
  unsent = null;
  hydratedFor = null;
});

// --- changing ---------------------------------------------------------------------------------

/** Sets an override; null unbinds the action. Push to Talk also updates the media settings. */
export function setKeybind(id: string, combo: KeyCombo | null): void {
  const value = combo ? { ...combo } : null;
  edit((overrides) => {
    overrides[id] = value;
  });
  if (id === 'push_to_talk') {
    let settings: { enabled: boolean; key?: string };
    if (!value) settings = { enabled: false };
    else if (!value.code) {
      log.warn('push_to_talk combo has no physical code; not enabling PTT');
      settings = { enabled: false };
    } else settings = { enabled: true, key: value.code };
    Promise.resolve()
      .then(() => updatePushToTalkSettings(settings))
      .catch(() => {});
  }
}

/** The default applies again. */
export function resetKeybind(id: string): void {
  edit((overrides) => {
    delete overrides[id];
  });
}

export function resetAllKeybinds(): void {
  edit((overrides) => {
    for (const id of Object.keys(overrides)) delete overrides[id];
  });
}

/** The keybind editor's own suspension (while it is open). */
export function suspendKeybinds(): void {
  keybindState.suspended = true;
}

export function resumeKeybinds(): void {
  keybindState.suspended = false;
}

/** Toggle Hotkeys: turns the keybinds off, or on again. */
export function toggleHotkeys(): void {
  keybindState.hotkeysOff = !keybindState.hotkeysOff;
}

/** The back end's copy replaces the overrides; nothing is uploaded for it. */
export function hydrateKeybinds(value: unknown): void {
  if (!isRecord(value)) return;
  const userId = signedInUserId();
  const next = cleanOverrides(value);
  // Edits made in this account before its copy arrived (or while an upload was pending) still apply.
  const replay = unsent && unsent.userId === userId ? unsent.edits : [];
  for (const change of replay) change(next);
  keybindState.overrides = next;
  hydratedFor = userId;
  saveLocally();
  log.info(`Keybinds hydrated from backend: ${Object.keys(next).length}`);
  if (userId && replay.length > 0) scheduleUpload(userId);
  else cancelUpload();
}

// The session bundle carries the stored keybinds.
onBundleSection('user_keybinds', hydrateKeybinds);
