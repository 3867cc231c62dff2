// CSS colour arithmetic for the design tokens. The desktop engine has neither
// oklch() nor color-mix(), so every colour the tokens derive from other colours
// is computed here: at build time for the palettes, at run time for custom
// themes and for colours that come from data (the letter tile's hue).
// Pure code: runs in Node (the build) and in the page.

/** Gamma-encoded sRGB channels and alpha, each 0 to 1. */
export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

const NAMED: Record<string, Rgba> = {
  transparent: { r: 0, g: 0, b: 0, a: 0 },
  white: { r: 1, g: 1, b: 1, a: 1 },
  black: { r: 0, g: 0, b: 0, a: 1 },
};

/** Looks up the raw value of a custom property, or undefined when it has none. */
export type TokenLookup = (name: string) => string | undefined;

export class ColorError extends Error {}

function clamp01(v: number): number {
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

// --- conversions (CSS Color 4 reference formulas) ---

function toLinear(c: number): number {
  const abs = Math.abs(c);
  return abs <= 0.04045 ? c / 12.92 : Math.sign(c) * ((abs + 0.055) / 1.055) ** 2.4;
}

function toGamma(c: number): number {
  const abs = Math.abs(c);
  return abs <= 0.0031308 ? c * 12.92 : Math.sign(c) * (1.055 * abs ** (1 / 2.4) - 0.055);
}

type Vec3 = [number, number, number];

function srgbToOklab({ r, g, b }: Rgba): Vec3 {
  const lr = toLinear(r);
  const lg = toLinear(g);
  const lb = toLinear(b);
  const l = Math.cbrt(0.4122214708 * lr + 0.5363325363 * lg + 0.0514459929 * lb);
  const m = Math.cbrt(0.2119034982 * lr + 0.6806995451 * lg + 0.1073969566 * lb);
  const s = Math.cbrt(0.0883024619 * lr + 0.2817188376 * lg + 0.6299787005 * lb);
  return [
    0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
    1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
    0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s,
  ];
}

function oklabToSrgb([L, A, B]: Vec3, a: number): Rgba {
  const l = (L + 0.3963377774 * A + 0.2158037573 * B) ** 3;
  const m = (L - 0.1055613458 * A - 0.0638541728 * B) ** 3;
  const s = (L - 0.0894841775 * A - 1.291485548 * B) ** 3;
  return {
    r: toGamma(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
    g: toGamma(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
    b: toGamma(-0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s),
    a,
  };
}

/** oklch(L C H) in sRGB; out-of-gamut results are clipped, as the browsers do. */
export function oklch(l: number, c: number, h: number, alpha = 1): Rgba {
  const rad = (h * Math.PI) / 180;
  const out = oklabToSrgb([l, c * Math.cos(rad), c * Math.sin(rad)], alpha);
  return { r: clamp01(out.r), g: clamp01(out.g), b: clamp01(out.b), a: clamp01(alpha) };
}

// --- mixing (CSS Color 5 color-mix, premultiplied alpha) ---

export type MixSpace = 'srgb' | 'oklab';

/**
 * color-mix(in space, c1 p1, c2 p2). Percentages are 0..100 or null when
 * omitted; they are normalised as the CSS rule does, and a sum below 100
 * scales the result's alpha.
 */
export function mix(space: MixSpace, c1: Rgba, p1: number | null, c2: Rgba, p2: number | null): Rgba {
  let w1 = p1;
  let w2 = p2;
  if (w1 === null && w2 === null) w1 = w2 = 50;
  else if (w1 === null) w1 = 100 - (w2 as number);
  else if (w2 === null) w2 = 100 - w1;
  const sum = (w1 as number) + (w2 as number);
  if (sum <= 0 || (w1 as number) < 0 || (w2 as number) < 0) throw new ColorError('color-mix() percentages out of range');
  const alphaScale = sum < 100 ? sum / 100 : 1;
  const t1 = (w1 as number) / sum;
  const t2 = (w2 as number) / sum;
  const a = c1.a * t1 + c2.a * t2;
  const v1: Vec3 = space === 'srgb' ? [c1.r, c1.g, c1.b] : srgbToOklab(c1);
  const v2: Vec3 = space === 'srgb' ? [c2.r, c2.g, c2.b] : srgbToOklab(c2);
  const mixed = [0, 1, 2].map((i) => (a === 0 ? 0 : (v1[i] * c1.a * t1 + v2[i] * c2.a * t2) / a)) as Vec3;
  const out = space === 'srgb' ? { r: mixed[0], g: mixed[1], b: mixed[2], a } : oklabToSrgb(mixed, a);
  return { r: clamp01(out.r), g: clamp01(out.g), b: clamp01(out.b), a: clamp01(a * alphaScale) };
}

// --- formatting ---

const hex2 = (v: number) => Math.round(clamp01(v) * 255).toString(16).padStart(2, '0');

/** "#rrggbb" for opaque colours, else "rgba(r,g,b,a)" with 8-bit channels. */
export function formatColor(c: Rgba): string {
  const a = Math.round(clamp01(c.a) * 1000) / 1000;
  if (a >= 1) return `#${hex2(c.r)}${hex2(c.g)}${hex2(c.b)}`;
  const ch = (v: number) => Math.round(clamp01(v) * 255);
  return `rgba(${ch(c.r)},${ch(c.g)},${ch(c.b)},${a})`;
}

// --- parsing ---

/** Splits a function's argument text at top-level commas. */
function splitArgs(text: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === '(') depth++;
    else if (ch === ')') depth--;
    else if (ch === ',' && depth === 0) {
      out.push(text.slice(start, i).trim());
      start = i + 1;
    }
  }
  out.push(text.slice(start).trim());
  return out;
}

/** "name(args)" with the whole text being one call, else null. */
function asCall(text: string): { name: string; args: string } | null {
  const m = /^([a-z-]+)\(([\s\S]*)\)$/i.exec(text);
  if (!m) return null;
  // The closing parenthesis must close the opening one, not a nested call.
  let depth = 0;
  for (let i = m[1].length; i < text.length; i++) {
    if (text[i] === '(') depth++;
    else if (text[i] === ')' && --depth === 0 && i !== text.length - 1) return null;
  }
  return { name: m[1].toLowerCase(), args: m[2] };
}

function parseNumber(text: string, percentScale: number): number {
  const t = text.trim();
  const value = parseFloat(t);
  if (!/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?%?$/i.test(t) || Number.isNaN(value)) {
    throw new ColorError(`Not a number: ${text}`);
  }
  return t.endsWith('%') ? (value / 100) * percentScale : value;
}

function parseHex(text: string): Rgba | null {
  const m = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(text);
  if (!m) return null;
  let h = m[1];
  if (h.length <= 4) h = [...h].map((c) => c + c).join('');
  const n = (i: number) => parseInt(h.slice(i, i + 2), 16) / 255;
  return { r: n(0), g: n(2), b: n(4), a: h.length === 8 ? n(6) : 1 };
}

/** Channel and alpha lists of rgb()/rgba()/oklch()/color(): comma or space separated, "/ alpha". */
function channelList(args: string): { parts: string[]; alpha: string | null } {
  if (args.includes(',')) {
    const parts = splitArgs(args);
    return { parts: parts.slice(0, 3), alpha: parts[3] ?? null };
  }
  const [main, alpha] = args.split('/');
  return { parts: main.trim().split(/\s+/), alpha: alpha?.trim() ?? null };
}

const VAR_DEPTH_LIMIT = 32;

/**
 * Evaluates a CSS colour expression: hex, rgb()/rgba(), color(srgb …), oklch(),
 * the names transparent/white/black, color-mix() in srgb or oklab, and var()
 * references through `lookup`. Throws ColorError for anything else.
 */
export function evaluateColor(text: string, lookup: TokenLookup = () => undefined, depth = 0): Rgba {
  if (depth > VAR_DEPTH_LIMIT) throw new ColorError('var() references nest too deep or loop');
  const t = text.trim();
  const named = NAMED[t.toLowerCase()];
  if (named) return { ...named };
  const hex = parseHex(t);
  if (hex) return hex;
  const call = asCall(t);
  if (!call) throw new ColorError(`Not a colour: ${text}`);
  switch (call.name) {
    case 'var': {
      const [name, ...fallback] = splitArgs(call.args);
      const value = lookup(name.trim());
      if (value !== undefined) return evaluateColor(value, lookup, depth + 1);
      if (fallback.length) return evaluateColor(fallback.join(','), lookup, depth + 1);
      throw new ColorError(`No value for ${name}`);
    }
    case 'rgb':
    case 'rgba': {
      const { parts, alpha } = channelList(call.args);
      if (parts.length !== 3) throw new ColorError(`Bad rgb(): ${text}`);
      const [r, g, b] = parts.map((p) => parseNumber(p, 255) / 255);
      return { r: clamp01(r), g: clamp01(g), b: clamp01(b), a: alpha === null ? 1 : clamp01(parseNumber(alpha, 1)) };
    }
    case 'color': {
      // "color(srgb r g b / a)": the form browsers report mixed colours in.
      const [main, alpha] = call.args.split('/');
      const parts = main.trim().split(/\s+/);
      if (parts[0] !== 'srgb' || parts.length !== 4) throw new ColorError(`Unsupported color(): ${text}`);
      const [r, g, b] = parts.slice(1).map((p) => parseNumber(p, 1));
      return { r: clamp01(r), g: clamp01(g), b: clamp01(b), a: alpha === undefined ? 1 : clamp01(parseNumber(alpha, 1)) };
    }
    case 'oklch': {
      const { parts, alpha } = channelList(call.args);
      if (parts.length !== 3) throw new ColorError(`Bad oklch(): ${text}`);
      return oklch(parseNumber(parts[0], 1), parseNumber(parts[1], 0.4), parseNumber(parts[2], 1), alpha === null ? 1 : parseNumber(alpha, 1));
    }
    case 'color-mix': {
      const [method, first, second] = splitArgs(call.args);
      const space = /^in\s+(srgb|oklab)$/i.exec(method ?? '')?.[1]?.toLowerCase() as MixSpace | undefined;
      if (!space || first === undefined || second === undefined) throw new ColorError(`Unsupported color-mix(): ${text}`);
      const side = (part: string) => {
        const m = /\s+(\d+(?:\.\d+)?)%$/.exec(part) ?? /^(\d+(?:\.\d+)?)%\s+/.exec(part);
        if (!m) return { color: evaluateColor(part, lookup, depth + 1), pct: null };
        const colorText = part.startsWith(m[0]) ? part.slice(m[0].length) : part.slice(0, part.length - m[0].length);
        return { color: evaluateColor(colorText, lookup, depth + 1), pct: parseFloat(m[1]) };
      };
      const a = side(first);
      const b = side(second);
      return mix(space, a.color, a.pct, b.color, b.pct);
    }
    default:
      throw new ColorError(`Unsupported colour function: ${call.name}()`);
  }
}

/** True when a value needs computing before the desktop engine can use it. */
export function needsResolving(value: string): boolean {
  return /\b(color-mix|oklch)\(/i.test(value);
}
