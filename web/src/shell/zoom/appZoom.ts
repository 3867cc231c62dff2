// The window's zoom inside the desktop shell: six fixed levels applied to the
// webview itself (text, icons and spacing together), the Ctrl/Cmd + = / - / 0
// shortcuts, and the level remembered across starts. In the web build and on
// phones and tablets it stays inert and the browser zooms the page itself.
// The listener and the first application run as the module loads, before the
// client's root mounts.
import { logger } from '../../core/logger.ts';
import { IS_WEB, setWebviewZoom } from '../desktop.ts';

const log = logger('AppZoom');

export const ZOOM_LEVELS = [0.8, 0.9, 1, 1.1, 1.25, 1.5] as const;
export const DEFAULT_ZOOM = 1;
export const ZOOM_STORAGE_KEY = 'velmor_zoom_v1';

const MOBILE_AGENT = /Android|iPhone|iPad/i;

export const zoomEnabled: boolean = !IS_WEB && typeof navigator !== 'undefined' && !MOBILE_AGENT.test(navigator.userAgent);

/** The level nearest to a number; a tie keeps the earlier candidate, starting from the default. */
export function snapZoom(value: number): number {
  let best: number = DEFAULT_ZOOM;
  for (const level of ZOOM_LEVELS) {
    if (Math.abs(level - value) < Math.abs(best - value)) best = level;
  }
  return best;
}

/** The stored level, snapped; 1 when nothing usable is stored. */
export function readStoredZoom(): number {
  try {
    const value = Number(localStorage.getItem(ZOOM_STORAGE_KEY));
    return Number.isFinite(value) && value > 0 ? snapZoom(value) : DEFAULT_ZOOM;
  } catch {
    return DEFAULT_ZOOM;
  }
}

let current = readStoredZoom();
const listeners = new Set<() => void>();

function apply(level: number): void {
  if (!zoomEnabled) return;
  setWebviewZoom(level).catch((error: unknown) => log.warn('Could not set the webview zoom:', error));
}

export function getZoom(): number {
  return current;
}

export function setZoom(value: number): void {
  const level = snapZoom(value);
  if (level === current) return;
  current = level;
  try {
    localStorage.setItem(ZOOM_STORAGE_KEY, String(level));
  } catch {
    // Not remembered; the level still applies to this window.
  }
  apply(level);
  for (const listener of listeners) listener();
}

export function subscribeZoom(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function step(by: 1 | -1): void {
  const index = ZOOM_LEVELS.indexOf(current as (typeof ZOOM_LEVELS)[number]);
  const next = Math.min(ZOOM_LEVELS.length - 1, Math.max(0, index + by));
  setZoom(ZOOM_LEVELS[next]);
}

/** The zoom shortcuts: Control or Command held, Alt not. */
export function handleZoomKey(event: KeyboardEvent): void {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
  if (event.key === '=' || event.key === '+') {
    event.preventDefault();
    step(1);
  } else if (event.key === '-' || event.key === '_') {
    event.preventDefault();
    step(-1);
  } else if (event.key === '0') {
    event.preventDefault();
    setZoom(DEFAULT_ZOOM);
  }
}

if (zoomEnabled && typeof window !== 'undefined') {
  if (current !== DEFAULT_ZOOM) apply(current);
  window.addEventListener('keydown', handleZoomKey);
}
