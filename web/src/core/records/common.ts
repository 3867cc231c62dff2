// Small readers shared by the record normalisers: wire values arrive loosely
// typed, and these turn them into the stored types without ever throwing.

export type Json = Record<string, unknown>;

export function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * `{ ...raw, ...fields }` for the hot paths (every live message goes through
 * one): a spread followed by many new keys is tens of times slower in V8 than
 * `Object.assign`. A source with its own "__proto__" key (JSON can carry one)
 * takes the spread, which defines the key instead of changing the prototype.
 */
export function copyWith<T extends object>(raw: object, fields: Partial<T>): T {
  if (Object.prototype.hasOwnProperty.call(raw, '__proto__')) return { ...raw, ...fields } as T;
  return Object.assign({}, raw, fields) as T;
}

/** The value when it is a non-empty text. */
export function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The first argument that is a text (an empty text counts), else `fallback`. */
export function firstText(fallback: string, ...values: unknown[]): string {
  for (const value of values) if (typeof value === 'string') return value;
  return fallback;
}

export function bool(value: unknown, fallback = false): boolean {
  return typeof value === 'boolean' ? value : fallback;
}

export function num(value: unknown, fallback = 0): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

export function list<T = unknown>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

/**
 * A value that may arrive as its JSON text: text is parsed, and text that does
 * not parse counts as absent.
 */
export function parseMaybeJson(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return undefined;
  }
}

/** Milliseconds of an ISO time; a time that does not parse counts as 0. */
export function timeOf(value: unknown): number {
  if (typeof value !== 'string' && typeof value !== 'number') return 0;
  const ms = new Date(value).getTime();
  return Number.isNaN(ms) ? 0 : ms;
}

/** `count` random base-36 characters. */
export function randomBase36(count: number): string {
  let out = '';
  while (out.length < count) out += Math.random().toString(36).slice(2);
  return out.slice(0, count);
}
