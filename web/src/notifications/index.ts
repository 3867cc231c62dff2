// Notifications outside the message list: the system's notification
// permission, web push, the pop-ups the back end pushes and the soft prompt
// that asks for push. In a browser the permission is the page's own; the
// desktop reports it unknown and opens no settings. Web push is unsupported,
// pop-ups show nothing and the prompt never asks.
import { IS_WEB } from '../shell/desktop.ts';

export type PermissionStatus = 'granted' | 'denied' | 'default' | 'unknown';

/** The notification permission: the page's own in a browser; unknown on the desktop. */
export async function getPermissionStatus(): Promise<PermissionStatus> {
  if (!IS_WEB || typeof Notification === 'undefined') return 'unknown';
  return Notification.permission;
}

/** Opens the system's notification settings (desktop only); false when it cannot. */
export async function openNotificationSettings(): Promise<boolean> {
  return false;
}

/** Asks for the notification permission and, where supported, subscribes to push. */
export async function enablePushNotifications(): Promise<PermissionStatus> {
  if (!IS_WEB || typeof Notification === 'undefined') return 'unknown';
  try {
    return await Notification.requestPermission();
  } catch {
    return Notification.permission;
  }
}

/** Web push, web build only. */
export const isWebPushSupported = false;

export async function subscribeToPush(): Promise<void> {}

export function onNotificationClick(_handler: (data: { serverId?: unknown; channelId?: unknown }) => void): () => void {
  return () => {};
}

/** Shows a pop-up notification of the back end ("PUSH_NOTIFICATION"). */
export function handlePushNotification(_payload: unknown): void {}

/** Gives the soft web-push prompt its chance after a notification; never fails. */
export function maybeShowPushPrompt(): void {}
