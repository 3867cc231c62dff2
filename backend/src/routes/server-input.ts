// Input readers shared by the server, channel, role and moderation routes: ids, flags, numbers,
// the client's nonce and permission sets, each refused with a 400 that names the field.
import { parsePermissionSet, ALL_PERMISSIONS, PERMISSIONS, type PermissionName } from "../domain/permissions.js";
import { badRequest, optionalText, type Fields } from "./input.js";

export const ID_MAX_LENGTH = 64;
export const NONCE_MAX_LENGTH = 100;

/** The first of several accepted spellings of one field that is present. */
export function firstOf(fields: Fields, names: string[]): { name: string; value: unknown } | undefined {
  for (const name of names) if (fields[name] !== undefined && fields[name] !== null) return { name, value: fields[name] };
  return undefined;
}

export function requiredId(fields: Fields, ...names: string[]): string {
  const found = firstOf(fields, names);
  if (!found) throw badRequest(`"${names[0]}" is required.`);
  if (typeof found.value !== "string" || found.value.trim() === "" || found.value.length > ID_MAX_LENGTH) {
    throw badRequest(`"${found.name}" must be an id.`);
  }
  return found.value.trim();
}

export function optionalId(fields: Fields, name: string): string | null | undefined {
  const value = fields[name];
  if (value === undefined) return undefined;
  if (value === null || value === "") return null;
  if (typeof value !== "string" || value.length > ID_MAX_LENGTH) throw badRequest(`"${name}" must be an id.`);
  return value;
}

/** The client's change nonce, echoed in the events of the change. */
export function nonceOf(fields: Fields): string | undefined {
  return optionalText(fields, "nonce", NONCE_MAX_LENGTH);
}

export function optionalBoolean(fields: Fields, name: string): boolean | undefined {
  const value = fields[name];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "boolean") throw badRequest(`"${name}" must be true or false.`);
  return value;
}

export function optionalInteger(fields: Fields, name: string, min: number, max: number): number | undefined {
  const value = fields[name];
  if (value === undefined || value === null) return undefined;
  const number = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  if (typeof number !== "number" || !Number.isInteger(number) || number < min || number > max) {
    throw badRequest(`"${name}" must be a whole number from ${min} to ${max}.`);
  }
  return number;
}

/** A trimmed name of 1 to `max` characters, or undefined when absent. */
export function optionalName(fields: Fields, name: string, max: number): string | undefined {
  const value = optionalText(fields, name, max + 64);
  if (value === undefined) return undefined;
  const trimmed = value.trim();
  if (trimmed === "") throw badRequest(`"${name}" cannot be empty.`);
  if (trimmed.length > max) throw badRequest(`"${name}" must be at most ${max} characters.`);
  return trimmed;
}

export function optionalTextList(fields: Fields, name: string, maxItems: number, maxLength: number): string[] | undefined {
  const value = fields[name];
  if (value === undefined || value === null) return undefined;
  if (!Array.isArray(value) || value.length > maxItems || value.some((item) => typeof item !== "string" || item.length > maxLength)) {
    throw badRequest(`"${name}" must be a list of at most ${maxItems} texts.`);
  }
  return [...new Set(value as string[])];
}

/**
 * A permission set: a number or decimal text, or a list of bits (numbers or texts) or permission
 * names. Bits beyond the defined range are refused rather than silently dropped.
 */
export function permissionSetOf(value: unknown, name: string): bigint {
  const refuse = () => badRequest(`"${name}" must be a permission set: a number, a decimal text or a list of permissions.`);
  if (Array.isArray(value)) {
    let set = 0n;
    for (const item of value) {
      if (typeof item === "string" && Object.hasOwn(PERMISSIONS, item)) set |= PERMISSIONS[item as PermissionName];
      else set |= permissionSetOf(item, name);
    }
    return set;
  }
  const set = parsePermissionSet(value);
  if (set === null) throw refuse();
  if ((set & ~ALL_PERMISSIONS) !== 0n) throw badRequest(`"${name}" holds bits that are not permissions.`);
  return set;
}

export function optionalPermissionSet(fields: Fields, name: string): bigint | undefined {
  const value = fields[name];
  return value === undefined || value === null ? undefined : permissionSetOf(value, name);
}

const COLOR_PATTERN = /^(#[0-9a-fA-F]{3,8}|var\(--[a-z0-9-]{1,40}\))?$/;

/** A colour: "#rgb"/"#rrggbb(aa)", a theme variable `var(--name)`, or empty for none. */
export function optionalColor(fields: Fields, name: string): string | undefined {
  const value = optionalText(fields, name, 64);
  if (value === undefined) return undefined;
  if (!COLOR_PATTERN.test(value.trim())) throw badRequest(`"${name}" must be a colour such as #5865F2.`);
  return value.trim();
}

/** An image address: http(s) or a path on this server; empty or null clears it. */
export function optionalImageUrl(fields: Fields, name: string): string | null | undefined {
  const value = fields[name];
  if (value === undefined) return undefined;
  if (value === null || value === "") return null;
  if (typeof value !== "string" || value.length > 2048 || !/^(https?:\/\/|\/)\S*$/i.test(value.trim())) {
    throw badRequest(`"${name}" must be an http(s) address.`);
  }
  return value.trim();
}
