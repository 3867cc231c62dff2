// The rules of a server's customization: its twelve fields, the gradient
// editor's grammar (parsing and writing), what a panel may be painted with,
// unwrapping the media proxy's addresses, and the form's dirty fields.
//
// Every member's client paints the owner's texts, so the painter accepts only
// the forms the editor itself writes: a gradient of 2 to 5 hex or rgb()/rgba()
// stops with an optional angle, a hex, rgb()/rgba() or plain named colour, and
// an http(s) image address put through cssUrl. Anything else paints nothing,
// so no outside address can ride in through a gradient or an image field.
import type { CSSProperties } from 'react';
import { cssUrl } from '../../shell/ui/pager.ts';

export const PANELS = ['sidebar', 'chat', 'memberlist'] as const;
export type Panel = (typeof PANELS)[number];

export interface CustomizationForm {
  [field: string]: string | number;
}

export const CUSTOMIZATION_FIELDS: string[] = PANELS.flatMap((p) => [`${p}_bg_color`, `${p}_bg_gradient`, `${p}_image_url`, `${p}_image_opacity`]);

export const CUSTOMIZATION_DEFAULTS: CustomizationForm = Object.fromEntries(
  CUSTOMIZATION_FIELDS.map((field) => [field, field.endsWith('_opacity') ? 1 : '']),
);

// --- gradient editor grammar ------------------------------------------------------------------

export interface GradientStop {
  color: string;
  position?: string;
}

export interface Gradient {
  direction: string;
  stops: GradientStop[];
}

export const DEFAULT_DIRECTION = '135deg';
export const MAX_STOPS = 5;
export const MIN_STOPS = 2;

const HEX = '#[0-9a-fA-F]{3,8}';
const NUMBER = '\\d{1,3}(?:\\.\\d+)?%?';
const RGB_SPACED = `rgba?\\(\\s*${NUMBER}\\s+${NUMBER}\\s+${NUMBER}(?:\\s*\\/\\s*(?:\\d?\\.\\d+|\\d{1,3}%?))?\\s*\\)`;
const RGB_ANY = `rgba?\\(\\s*${NUMBER}(?:\\s*[,\\s]\\s*${NUMBER}){2}(?:\\s*[,/]\\s*(?:\\d?\\.\\d+|\\d{1,3}%?))?\\s*\\)`;
const STOP = new RegExp(`^(${HEX}|rgba?\\([^,()]*\\))(?:\\s+(\\d{1,3}(?:\\.\\d+)?%))?$`);
const PAINT_STOP = `(?:${HEX}|${RGB_SPACED})(?:\\s+\\d{1,3}(?:\\.\\d+)?%)?`;
const PAINT_GRADIENT = new RegExp(
  `^linear-gradient\\(\\s*(?:-?\\d{1,3}(?:\\.\\d+)?deg\\s*,\\s*)?${PAINT_STOP}(?:\\s*,\\s*${PAINT_STOP}){1,4}\\s*\\)$`,
);
const PAINT_COLOR = new RegExp(`^(?:${HEX}|${RGB_ANY}|[a-zA-Z]{1,30})$`);
const VALUE_MAX = 300;

/** The editor's reading of a stored gradient, or null when it is none (the editor then starts afresh). */
export function parseGradient(text: string): Gradient | null {
  if (!text.includes('linear-gradient')) return null;
  const open = text.indexOf('(');
  const close = text.lastIndexOf(')');
  if (open === -1 || close <= open) return null;
  const pieces = text
    .slice(open + 1, close)
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
  let direction = DEFAULT_DIRECTION;
  if (pieces[0]?.includes('deg')) direction = pieces.shift()!;
  const stops = pieces.map((piece): GradientStop => {
    const match = STOP.exec(piece);
    if (!match) return { color: piece };
    return match[2] ? { color: match[1]!, position: match[2] } : { color: match[1]! };
  });
  return stops.length < MIN_STOPS ? null : { direction, stops };
}

export function writeGradient(gradient: Gradient): string {
  if (gradient.stops.length < MIN_STOPS) return '';
  const stops = gradient.stops.map((stop) => (stop.position ? `${stop.color} ${stop.position}` : stop.color));
  return `linear-gradient(${gradient.direction}, ${stops.join(', ')})`;
}

export const isPaintableGradient = (value: string): boolean => value.length <= VALUE_MAX && PAINT_GRADIENT.test(value);
export const isPaintableColor = (value: string): boolean => value.length <= VALUE_MAX && PAINT_COLOR.test(value);

export function isPaintableImageUrl(value: string): boolean {
  if (value.length > 2048 || /["'()\\\s<>]/.test(value)) return false;
  try {
    const url = new URL(value);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

// --- painting ----------------------------------------------------------------------------------

const textOf = (config: Readonly<Record<string, unknown>>, field: string) => {
  const value = config[field];
  return typeof value === 'string' ? value.trim() : '';
};

/** The panel's background: the gradient, else the colour, each only in the editor's grammar. */
export function panelStyle(config: Readonly<Record<string, unknown>>, panel: Panel): CSSProperties {
  const gradient = textOf(config, `${panel}_bg_gradient`);
  if (gradient) return isPaintableGradient(gradient) ? { background: gradient } : {};
  const color = textOf(config, `${panel}_bg_color`);
  return color && isPaintableColor(color) ? { backgroundColor: color } : {};
}

/** The panel's image layer, or null when there is no image it may show. */
export function panelImageStyle(config: Readonly<Record<string, unknown>>, panel: Panel): CSSProperties | null {
  const url = textOf(config, `${panel}_image_url`);
  if (!url || !isPaintableImageUrl(url)) return null;
  const raw = config[`${panel}_image_opacity`];
  const opacity = typeof raw === 'number' && Number.isFinite(raw) ? Math.min(1, Math.max(0, raw)) : 0.15;
  return {
    backgroundImage: cssUrl(url),
    backgroundSize: 'cover',
    backgroundPosition: 'center',
    backgroundRepeat: 'no-repeat',
    opacity,
  };
}

// --- the settings form -------------------------------------------------------------------------

const PROXY_PATH = '/api/media/proxy';

/** The address inside a media-proxy address (wrapped up to 4 times); other text as it is. */
export function unwrapProxiedUrl(text: string): string {
  let current = text.trim();
  for (let i = 0; i < 4; i++) {
    let url: URL;
    try {
      url = new URL(current);
    } catch {
      return current;
    }
    const inner = url.searchParams.get('url');
    if (url.pathname !== PROXY_PATH || inner === null || url.searchParams.get('sig') === null) return current;
    current = inner.trim();
  }
  return current;
}

/** The form made from a stored customization: defaults, the stored fields, the owner's own image addresses. */
export function formFromStored(stored: Readonly<Record<string, unknown>> | null | undefined): CustomizationForm {
  const form = { ...CUSTOMIZATION_DEFAULTS };
  if (!stored || Object.keys(stored).length === 0) return form;
  for (const field of CUSTOMIZATION_FIELDS) {
    const value = stored[field];
    if (value !== undefined && value !== null && (typeof value === 'string' || typeof value === 'number')) form[field] = value;
  }
  for (const panel of PANELS) {
    const source = stored[`${panel}_image_source_url`];
    const image = form[`${panel}_image_url`];
    form[`${panel}_image_url`] = typeof source === 'string' ? source : unwrapProxiedUrl(String(image ?? ''));
  }
  return form;
}

/** The fields whose form value differs from the saved copy, with their form values. */
export function dirtyFields(form: CustomizationForm, saved: CustomizationForm): CustomizationForm {
  return Object.fromEntries(CUSTOMIZATION_FIELDS.filter((field) => form[field] !== saved[field]).map((field) => [field, form[field]!]));
}

export function differsFromDefaults(saved: CustomizationForm): boolean {
  return CUSTOMIZATION_FIELDS.some((field) => saved[field] !== CUSTOMIZATION_DEFAULTS[field]);
}
