// Keybind overrides that follow the user between devices: the client uploads its whole override
// table after each edit and gets it back in the session bundle ("user_keybinds"). The table is
// checked and reduced to the fields a key combination has, so nothing else is ever stored.
import type { Database } from "../db/database.js";
import { HttpError } from "../errors.js";

const badRequest = (message: string) => new HttpError(400, "VALIDATION_ERROR", message);

export const MAX_KEYBIND_OVERRIDES = 64;
const ACTION_ID = /^[a-z][a-z0-9_]{0,63}$/;
const KEY_MAX_LENGTH = 32;
const MODIFIERS = ["ctrl", "alt", "shift", "meta"] as const;

export interface KeyCombo {
  key: string;
  code?: string;
  ctrl?: boolean;
  alt?: boolean;
  shift?: boolean;
  meta?: boolean;
}

export type KeybindOverrides = Record<string, KeyCombo | null>;

function comboOf(actionId: string, value: unknown): KeyCombo | null {
  if (value === null) return null;
  const refuse = (why: string) => badRequest(`"overrides.${actionId}" ${why}`);
  if (typeof value !== "object" || Array.isArray(value)) throw refuse("must be a key combination or null.");
  const fields = value as Record<string, unknown>;
  const { key, code } = fields;
  if (typeof key !== "string" || key === "" || key.length > KEY_MAX_LENGTH) {
    throw refuse(`needs a "key" of 1 to ${KEY_MAX_LENGTH} characters.`);
  }
  const combo: KeyCombo = { key };
  if (code !== undefined && code !== null) {
    if (typeof code !== "string" || code.length > KEY_MAX_LENGTH) throw refuse(`has a "code" that is not a key code.`);
    combo.code = code;
  }
  for (const modifier of MODIFIERS) {
    const flag = fields[modifier];
    if (flag === undefined || flag === null) continue;
    if (typeof flag !== "boolean") throw refuse(`has a "${modifier}" that is not true or false.`);
    combo[modifier] = flag;
  }
  return combo;
}

/** The override table of a request, checked; a 400 names the first entry that is wrong. */
export function readOverrides(value: unknown): KeybindOverrides {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw badRequest('"overrides" must be an object from action id to key combination.');
  }
  const entries = Object.entries(value);
  if (entries.length > MAX_KEYBIND_OVERRIDES) throw badRequest(`"overrides" may hold at most ${MAX_KEYBIND_OVERRIDES} actions.`);
  const overrides: KeybindOverrides = {};
  for (const [actionId, combo] of entries) {
    if (!ACTION_ID.test(actionId)) throw badRequest(`"overrides" has an action id that is not one: "${actionId.slice(0, 64)}".`);
    overrides[actionId] = comboOf(actionId, combo);
  }
  return overrides;
}

export function saveKeybinds(db: Database, userId: string, overrides: KeybindOverrides, now: number): void {
  db.prepare(
    `INSERT INTO user_keybinds (user_id, overrides, updated_at) VALUES (?, ?, ?)
     ON CONFLICT (user_id) DO UPDATE SET overrides = excluded.overrides, updated_at = excluded.updated_at`,
  ).run(userId, JSON.stringify(overrides), now);
}

/** The stored table, {} when the user never uploaded one. */
export function loadKeybinds(db: Database, userId: string): KeybindOverrides {
  const row = db.prepare("SELECT overrides FROM user_keybinds WHERE user_id = ?").get(userId) as
    | { overrides: string }
    | undefined;
  if (!row) return {};
  const parsed: unknown = JSON.parse(row.overrides);
  return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as KeybindOverrides) : {};
}
