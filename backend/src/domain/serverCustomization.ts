// A server's customization: the backgrounds of the three panels of its view. Every member's
// client paints these texts, so only the forms the settings editor itself writes are stored: a
// linear gradient of 2 to 5 hex or rgb()/rgba() stops with an optional angle, a colour that is
// hex, rgb()/rgba() or a plain colour name, an http(s) image address without quotes, brackets
// or spaces, and an opacity from 0 to 1. Anything else is refused, so no outside address can hide
// in a gradient.
import type { Database } from "../db/database.js";

export const PANELS = ["sidebar", "chat", "memberlist"] as const;

export const CUSTOMIZATION_TEXT_FIELDS = PANELS.flatMap((p) => [`${p}_bg_color`, `${p}_bg_gradient`, `${p}_image_url`]);
export const CUSTOMIZATION_NUMBER_FIELDS = PANELS.map((p) => `${p}_image_opacity`);
export const CUSTOMIZATION_FIELDS = [...CUSTOMIZATION_TEXT_FIELDS, ...CUSTOMIZATION_NUMBER_FIELDS];

export type Customization = Record<string, string | number>;

export const CUSTOMIZATION_DEFAULTS: Customization = Object.fromEntries(
  CUSTOMIZATION_FIELDS.map((field) => [field, field.endsWith("_opacity") ? 1 : ""]),
);

const IMAGE_URL_MAX = 2048;
const VALUE_MAX = 300;

const HEX = "#[0-9a-fA-F]{3,8}";
const NUMBER = "\\d{1,3}(?:\\.\\d+)?%?";
// Stops are split at commas by the editor, so their rgb() forms use spaces (and "/ alpha").
const RGB_SPACED = `rgba?\\(\\s*${NUMBER}\\s+${NUMBER}\\s+${NUMBER}(?:\\s*\\/\\s*(?:\\d?\\.\\d+|\\d{1,3}%?))?\\s*\\)`;
const RGB_ANY = `rgba?\\(\\s*${NUMBER}(?:\\s*[,\\s]\\s*${NUMBER}){2}(?:\\s*[,/]\\s*(?:\\d?\\.\\d+|\\d{1,3}%?))?\\s*\\)`;
const STOP = `(?:${HEX}|${RGB_SPACED})(?:\\s+\\d{1,3}(?:\\.\\d+)?%)?`;
const GRADIENT = new RegExp(`^linear-gradient\\(\\s*(?:-?\\d{1,3}(?:\\.\\d+)?deg\\s*,\\s*)?${STOP}(?:\\s*,\\s*${STOP}){1,4}\\s*\\)$`);
const COLOR = new RegExp(`^(?:${HEX}|${RGB_ANY}|[a-zA-Z]{1,30})$`);

export const isPaintableGradient = (value: string) => value.length <= VALUE_MAX && GRADIENT.test(value);
export const isPaintableColor = (value: string) => value.length <= VALUE_MAX && COLOR.test(value);

export function isPaintableImageUrl(value: string): boolean {
  if (value.length > IMAGE_URL_MAX || /["'()\\\s<>]/.test(value)) return false;
  try {
    const url = new URL(value);
    return url.protocol === "http:" || url.protocol === "https:";
  } catch {
    return false;
  }
}

/** Why the value may not be stored in this field, or null when it may. */
export function customizationRefusal(field: string, value: unknown): string | null {
  if (!CUSTOMIZATION_FIELDS.includes(field)) return `"${field}" is not a customization field.`;
  if (field.endsWith("_opacity")) {
    return typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= 1 ? null : `"${field}" must be a number from 0 to 1.`;
  }
  if (typeof value !== "string") return `"${field}" must be text.`;
  const text = value.trim();
  if (text === "") return null;
  if (field.endsWith("_gradient")) {
    return isPaintableGradient(text) ? null : `"${field}" must be a linear-gradient of 2 to 5 hex or rgb() colour stops.`;
  }
  if (field.endsWith("_color")) return isPaintableColor(text) ? null : `"${field}" must be a hex, rgb() or named colour.`;
  return isPaintableImageUrl(text) ? null : `"${field}" must be an http or https address.`;
}

type Row = Customization & { server_id: string; updated_at: number };

/** The stored customization, every field present (the defaults when the server has none). */
export function serverCustomization(db: Database, serverId: string): Customization {
  const row = db.prepare("SELECT * FROM server_customization WHERE server_id = ?").get(serverId) as Row | undefined;
  return Object.fromEntries(CUSTOMIZATION_FIELDS.map((field) => [field, row?.[field] ?? CUSTOMIZATION_DEFAULTS[field]!]));
}

/** Writes the given (already checked) fields; answers the customization after the change. */
export function saveServerCustomization(db: Database, serverId: string, changes: Customization, now: number): Customization {
  const fields = Object.keys(changes).filter((field) => CUSTOMIZATION_FIELDS.includes(field));
  db.prepare("INSERT INTO server_customization (server_id, updated_at) VALUES (?, ?) ON CONFLICT (server_id) DO NOTHING").run(serverId, now);
  if (fields.length > 0) {
    // The column names come from the fixed field list above, never from the request.
    db.prepare(`UPDATE server_customization SET ${fields.map((f) => `${f} = ?`).join(", ")}, updated_at = ? WHERE server_id = ?`).run(
      ...fields.map((f) => changes[f]),
      now,
      serverId,
    );
  }
  return serverCustomization(db, serverId);
}
