// Showing operating-system notifications and keeping their permission. In
// the desktop shell a notification goes to the host's rich notification
// first (avatar and deep link), then to the shell's notification plugin; in
// a browser to the Notification interface. Every failure is logged and
// swallowed: a notification is never worth an error.
import { logger } from '../core/logger.ts';
import { IS_WEB, invoke } from '../shell/desktop.ts';
import type { PermissionStatus } from './types.ts';

const log = logger('notificationService');

export const DENIED_FLAG_KEY = 'velmor-notif-denied';

export interface NotificationRequest {
  title: string;
  body?: string;
  icon?: string;
  tag?: string;
  /** Browser path only: a click focuses the window, calls it and closes the notification. */
  onClick?: () => void;
  /** A `velmor://` link opened when the user activates a rich notification. */
  deepLink?: string;
}

export interface RichNotificationRequest {
  title: string;
  body: string;
  iconUrl: string | null;
  deepLink: string | null;
  [key: string]: unknown;
}

type Plugin = typeof import('./desktopNotificationPlugin.ts');

/** Whether the page runs inside the desktop shell (its bridge is on the window). */
export function checkIsDesktopShell(): boolean {
  return !IS_WEB;
}

export const isDesktopShell: boolean = checkIsDesktopShell();

let plugin: Promise<Plugin | null> | null = null;

function loadPlugin(): Promise<Plugin | null> {
  if (!plugin) {
    plugin = import('./desktopNotificationPlugin.ts').catch((error: unknown) => {
      log.warn('notification plugin unavailable:', error);
      plugin = null;
      return null;
    });
  }
  return plugin;
}

function setDeniedFlag(on: boolean): void {
  try {
    if (on) localStorage.setItem(DENIED_FLAG_KEY, 'true');
    else localStorage.removeItem(DENIED_FLAG_KEY);
  } catch {
    // The flag only shapes the answer of a later check.
  }
}

function deniedFlag(): boolean {
  try {
    return localStorage.getItem(DENIED_FLAG_KEY) === 'true';
  } catch {
    return false;
  }
}

function browserNotifications(): typeof Notification | null {
  return typeof Notification === 'undefined' ? null : Notification;
}

export async function isPermissionGranted(): Promise<boolean> {
  if (checkIsDesktopShell()) {
    const p = await loadPlugin();
    if (!p) return false;
    try {
      const granted = await p.isPermissionGranted();
      if (granted) setDeniedFlag(false);
      return granted;
    } catch (error) {
      log.debug('permission check failed:', error);
      return false;
    }
  }
  return browserNotifications()?.permission === 'granted';
}

export async function getPermissionStatus(): Promise<PermissionStatus> {
  if (checkIsDesktopShell()) {
    const p = await loadPlugin();
    if (!p) return 'unknown';
    let granted = false;
    try {
      granted = await p.isPermissionGranted();
    } catch (error) {
      log.debug('permission check failed:', error);
    }
    if (granted) {
      setDeniedFlag(false);
      return 'granted';
    }
    return deniedFlag() ? 'denied' : 'default';
  }
  const api = browserNotifications();
  return api ? api.permission : 'unknown';
}

export async function requestPermission(): Promise<PermissionStatus> {
  if (checkIsDesktopShell()) {
    const p = await loadPlugin();
    if (!p) return 'denied';
    try {
      if ((await p.isPermissionGranted()) || (await p.requestPermission()) === 'granted') {
        setDeniedFlag(false);
        return 'granted';
      }
    } catch (error) {
      log.debug('permission request failed:', error);
    }
    setDeniedFlag(true);
    return 'denied';
  }
  const api = browserNotifications();
  if (!api) return 'denied';
  if (api.permission === 'granted' || api.permission === 'denied') return api.permission;
  return await api.requestPermission();
}

export async function sendNotification(request: NotificationRequest): Promise<void> {
  if (!(await isPermissionGranted())) return;
  if (checkIsDesktopShell()) {
    const rich: RichNotificationRequest = {
      title: request.title,
      body: request.body ?? '',
      iconUrl: request.icon ?? null,
      deepLink: request.deepLink ?? null,
    };
    try {
      if ((await invoke<boolean>('show_rich_notification', rich)) === true) return;
    } catch (error) {
      log.debug('rich notification unavailable, using plugin:', error);
    }
    const p = await loadPlugin();
    if (!p) return;
    try {
      await p.sendNotification({
        title: request.title,
        body: request.body ?? '',
        ...(request.icon ? { icon: request.icon } : {}),
        ...(request.tag ? { group: request.tag } : {}),
      });
    } catch (error) {
      log.error('Failed to send notification:', error);
    }
    return;
  }
  const api = browserNotifications();
  if (!api) return;
  try {
    const shown = new api(request.title || 'Velmor', {
      body: request.body ?? '',
      icon: request.icon ?? '/favicon.ico',
      tag: request.tag,
      silent: true,
    });
    const { onClick } = request;
    if (onClick) {
      shown.onclick = () => {
        window.focus();
        onClick();
        shown.close();
      };
    }
  } catch (error) {
    log.error('Failed to send notification:', error);
  }
}

export async function openNotificationSettings(): Promise<boolean> {
  if (!checkIsDesktopShell()) return false;
  try {
    return (await invoke<boolean>('open_notification_settings')) === true;
  } catch (error) {
    log.error('invoke failed:', error);
    return false;
  }
}

/** For tests: forgets the loaded plugin. */
export function resetNotificationPluginForTests(): void {
  plugin = null;
}
