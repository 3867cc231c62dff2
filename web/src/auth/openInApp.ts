// The rules of the banner that offers to open a public page in the desktop
// app: the 24-hour dismissal, the kind of device by its user agent, and the
// addresses it opens and links to.
import { buildSettings } from '../core/buildSettings.ts';

export const DISMISS_KEY = 'velmor-open-in-app-dismissed';
export const DISMISS_MS = 24 * 60 * 60 * 1000;
export const SILENT_OPEN_MS = 2000;

export type DeviceKind = 'android' | 'ios' | 'desktop';

export function deviceKind(userAgent: string): DeviceKind {
  if (/android/i.test(userAgent)) return 'android';
  if (/iphone|ipad|ipod/i.test(userAgent)) return 'ios';
  return 'desktop';
}

/** Whether a dismissal stored as text keeps the banner hidden at `now` (unreadable text counts as none). */
export function dismissedAt(stored: string | null, now: number): boolean {
  if (stored === null) return false;
  const at = Number(stored);
  return Number.isFinite(at) && at > 0 && now - at < DISMISS_MS;
}

export function readDismissal(now: number): boolean {
  try {
    return dismissedAt(localStorage.getItem(DISMISS_KEY), now);
  } catch {
    return false;
  }
}

export function recordDismissal(now: number): void {
  try {
    localStorage.setItem(DISMISS_KEY, String(now));
  } catch {
    // Not kept: the banner comes back next time.
  }
}

const bare = (deepPath: string) => deepPath.replace(/^\/+/, '');

/** The app's own address of the page. */
export const appAddress = (deepPath: string) => `velmor://${bare(deepPath)}`;

/** What the open button navigates to on this device. */
export function openAddress(kind: DeviceKind, deepPath: string): string {
  if (kind !== 'android') return appAddress(deepPath);
  const fallback = encodeURIComponent(buildSettings.playStoreUrl);
  return `intent://${bare(deepPath)}#Intent;scheme=velmor;package=${buildSettings.androidPackage};S.browser_fallback_url=${fallback};end`;
}

/** The store or download page for this device. */
export function storeAddress(kind: DeviceKind, downloadUrl: string = buildSettings.downloadUrl): string {
  if (kind === 'ios') return buildSettings.appStoreUrl;
  if (kind === 'android') return buildSettings.playStoreUrl;
  return downloadUrl;
}
