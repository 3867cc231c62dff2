// The call view's own interface state: the look and performance preferences kept in local
// storage ("livekit-ui", written half a second after a change), and what follows the window
// (screen class, orientation, the grid configuration), the view shown on a phone and whether the
// phone's controls are visible.
import { proxy, snapshot, subscribe } from 'valtio';
import { logger } from '../core/logger.ts';

const log = logger('CallUi');

export const UI_STORAGE_KEY = 'livekit-ui';
export const UI_SAVE_DELAY_MS = 500;
/** Widths up to these are a phone and a tablet; wider is a desktop. */
export const MOBILE_MAX_WIDTH = 768;
export const TABLET_MAX_WIDTH = 1024;

export type ScreenClass = 'mobile' | 'tablet' | 'desktop';
export type CallActiveView = 'video' | 'chat' | 'participants';

export interface GridConfig {
  columns: number;
  rows: number;
  perPage: number;
}

export interface CallUiPrefs {
  theme: string;
  reducedMotion: boolean;
  highContrast: boolean;
  fontSize: string;
  performance: {
    enableAnimations: boolean;
    enableTransitions: boolean;
    enableBlur: boolean;
    lowPowerMode: boolean;
    renderOptimization: boolean;
  };
  mobileSettings: {
    swipeGesturesEnabled: boolean;
    controlsAutoHide: boolean;
  };
}

export const DEFAULT_UI_PREFS: CallUiPrefs = {
  theme: 'dark',
  reducedMotion: false,
  highContrast: false,
  fontSize: 'medium',
  performance: { enableAnimations: true, enableTransitions: true, enableBlur: true, lowPowerMode: false, renderOptimization: true },
  mobileSettings: { swipeGesturesEnabled: true, controlsAutoHide: true },
};

export function screenClass(width: number): ScreenClass {
  if (width <= MOBILE_MAX_WIDTH) return 'mobile';
  if (width <= TABLET_MAX_WIDTH) return 'tablet';
  return 'desktop';
}

/** Columns, rows and tiles a page of the grid by the window's width. */
export function gridConfig(width: number): GridConfig {
  if (width <= 480) return { columns: 1, rows: 2, perPage: 2 };
  if (width <= 768) return { columns: 2, rows: 2, perPage: 4 };
  if (width <= 1024) return { columns: 3, rows: 2, perPage: 6 };
  if (width <= 1440) return { columns: 3, rows: 3, perPage: 9 };
  return { columns: 4, rows: 3, perPage: 12 };
}

/** Takes from `stored` only the fields of `defaults` with the same type; the rest keeps the default. */
function mergeKnown<T extends object>(defaults: T, stored: unknown): T {
  const out = { ...defaults } as Record<string, unknown>;
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return out as T;
  for (const [key, fallback] of Object.entries(defaults)) {
    const value = (stored as Record<string, unknown>)[key];
    if (fallback && typeof fallback === 'object') out[key] = mergeKnown(fallback as object, value);
    else if (typeof value === typeof fallback) out[key] = value;
  }
  return out as T;
}

/** The preferences in a stored text; anything unreadable or of the wrong type keeps its default. */
export function readUiPrefs(text: string | null): CallUiPrefs {
  if (text === null) return mergeKnown(DEFAULT_UI_PREFS, null);
  try {
    return mergeKnown(DEFAULT_UI_PREFS, JSON.parse(text));
  } catch {
    return mergeKnown(DEFAULT_UI_PREFS, null);
  }
}

function storedText(): string | null {
  try {
    return localStorage.getItem(UI_STORAGE_KEY);
  } catch {
    return null;
  }
}

const initialWidth = typeof window === 'undefined' ? 1280 : window.innerWidth;
const initialHeight = typeof window === 'undefined' ? 720 : window.innerHeight;

export const uiState = proxy({
  ...readUiPrefs(storedText()),
  screen: screenClass(initialWidth) as ScreenClass,
  orientation: (initialWidth >= initialHeight ? 'landscape' : 'portrait') as 'landscape' | 'portrait',
  gridConfig: gridConfig(initialWidth),
  activeView: 'video' as CallActiveView,
  mobileControlsVisible: true,
});

/** The persisted part of the store. */
export function uiPrefsOf(state: CallUiPrefs): CallUiPrefs {
  const { theme, reducedMotion, highContrast, fontSize, performance, mobileSettings } = state;
  return { theme, reducedMotion, highContrast, fontSize, performance: { ...performance }, mobileSettings: { ...mobileSettings } };
}

let saveTimer: ReturnType<typeof setTimeout> | null = null;
let lastSaved = JSON.stringify(uiPrefsOf(uiState));

function save(): void {
  saveTimer = null;
  const text = JSON.stringify(uiPrefsOf(snapshot(uiState) as CallUiPrefs));
  if (text === lastSaved) return;
  lastSaved = text;
  try {
    localStorage.setItem(UI_STORAGE_KEY, text);
  } catch (error) {
    log.warn('Could not store the call interface settings:', error);
  }
}

// A change of a preference is written once things have been quiet for half a second; the
// window-driven fields change often and are not stored.
subscribe(uiState, () => {
  if (saveTimer) clearTimeout(saveTimer);
  saveTimer = setTimeout(save, UI_SAVE_DELAY_MS);
});

/** Follows the window's size: screen class, orientation and grid configuration. */
export function updateViewport(width: number, height: number): void {
  const screen = screenClass(width);
  const orientation = width >= height ? 'landscape' : 'portrait';
  if (uiState.screen !== screen) uiState.screen = screen;
  if (uiState.orientation !== orientation) uiState.orientation = orientation;
  const grid = gridConfig(width);
  if (grid.perPage !== uiState.gridConfig.perPage) uiState.gridConfig = grid;
  // Leaving the phone layout shows the tiles and the controls again.
  if (screen !== 'mobile') {
    if (uiState.activeView !== 'video') uiState.activeView = 'video';
    if (!uiState.mobileControlsVisible) uiState.mobileControlsVisible = true;
  }
}

export function setActiveView(view: CallActiveView): void {
  uiState.activeView = view;
}

export function toggleMobileControls(): void {
  uiState.mobileControlsVisible = !uiState.mobileControlsVisible;
}

/** Back to the view's starting point: the tiles, controls shown. Preferences stay. */
export function resetCallUi(): void {
  uiState.activeView = 'video';
  uiState.mobileControlsVisible = true;
}
