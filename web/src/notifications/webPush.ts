// Web push (web build only): the service worker "/sw.js", the browser's push
// subscription with the back end's application-server key, its registration
// with the back end, and the clicks the worker passes back to the page.
// Every step fails softly: it logs and the client works without push.
//
// A sign-out withdraws this browser's subscription: the back end forgets it
// while the token still holds, and the browser unsubscribes, so the next
// account signed in here subscribes and registers anew instead of receiving
// the previous user's messages.
import { API_ENDPOINTS, apiFetch } from '../core/api/index.ts';
import { onSignOut } from '../core/lifecycle/index.ts';
import { logger } from '../core/logger.ts';
import { IS_WEB } from '../shell/desktop.ts';
import { requestPermission } from './notificationService.ts';
import type { PermissionStatus } from './types.ts';

const log = logger('webPush');

export const PUSH_SUB_ID_KEY = 'velmor-web-push-sub-id';
const SAFE_ID = /^[A-Za-z0-9_-]{1,64}$/;

export function isWebPushSupported(): boolean {
  return IS_WEB && typeof navigator !== 'undefined' && 'serviceWorker' in navigator && typeof PushManager !== 'undefined';
}

export async function registerServiceWorker(): Promise<ServiceWorkerRegistration | null> {
  try {
    const registration = await navigator.serviceWorker.register('/sw.js', { scope: '/' });
    log.debug('Service worker registered');
    return registration;
  } catch (error) {
    log.error('Service worker registration failed:', error);
    return null;
  }
}

/** base64url text to bytes: padded with "=", "-" to "+", "_" to "/", then standard base64. */
export function base64UrlToBytes(text: string): Uint8Array<ArrayBuffer> {
  const padded = text + '='.repeat((4 - (text.length % 4)) % 4);
  const raw = atob(padded.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(new ArrayBuffer(raw.length));
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

function bytesToBase64Url(buffer: ArrayBuffer | null): string | null {
  if (!buffer) return null;
  const bytes = new Uint8Array(buffer);
  let raw = '';
  for (const b of bytes) raw += String.fromCharCode(b);
  return btoa(raw).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

async function vapidPublicKey(): Promise<string | null> {
  try {
    const answer = await apiFetch<{ publicKey?: unknown }>(API_ENDPOINTS.WEB_PUSH_VAPID_KEY, { auth: false });
    return typeof answer?.publicKey === 'string' && answer.publicKey ? answer.publicKey : null;
  } catch (error) {
    log.warn('Failed to fetch VAPID public key', error);
    return null;
  }
}

export async function subscribeToPush(): Promise<boolean> {
  if (!isWebPushSupported()) return false;
  try {
    if (typeof Notification === 'undefined' || Notification.permission !== 'granted') {
      log.debug('Push permission not granted yet — not subscribing, not prompting');
      return false;
    }
    const registration = await registerServiceWorker();
    if (!registration) return false;
    const ready = await navigator.serviceWorker.ready;
    if (await ready.pushManager.getSubscription()) {
      log.debug('Already subscribed to push');
      return true;
    }
    const key = await vapidPublicKey();
    if (!key) {
      log.warn('No VAPID public key available');
      return false;
    }
    const subscription = await ready.pushManager.subscribe({
      userVisibleOnly: true,
      applicationServerKey: base64UrlToBytes(key),
    });
    const endpoint = subscription.endpoint;
    const p256dhKey = bytesToBase64Url(subscription.getKey('p256dh'));
    const authKey = bytesToBase64Url(subscription.getKey('auth'));
    if (!endpoint || !p256dhKey || !authKey) {
      log.warn('Subscription missing required fields');
      return false;
    }
    let answer: { subscriptionId?: unknown } | null;
    try {
      answer = await apiFetch(API_ENDPOINTS.WEB_PUSH_SUBSCRIBE, {
        method: 'POST',
        body: { endpoint, p256dhKey, authKey, userAgent: navigator.userAgent },
      });
    } catch (error) {
      log.error('Failed to register subscription with backend:', (error as { status?: number })?.status ?? error);
      return false;
    }
    if (typeof answer?.subscriptionId === 'string') {
      try {
        localStorage.setItem(PUSH_SUB_ID_KEY, answer.subscriptionId);
      } catch {
        // The back end still holds it; a sign-out then leaves the row to expire with its endpoint.
      }
    }
    log.debug('Web Push subscription registered');
    return true;
  } catch (error) {
    log.error('Web Push subscribe failed:', error);
    return false;
  }
}

export async function enablePushNotifications(): Promise<PermissionStatus> {
  const permission = await requestPermission();
  if (permission === 'granted' && isWebPushSupported()) {
    await subscribeToPush().catch(() => false);
  }
  return permission;
}

export function onNotificationClick(handler: (data: Record<string, unknown>) => void): () => void {
  if (!isWebPushSupported()) return () => {};
  const listener = (event: MessageEvent) => {
    const message = event.data as { type?: unknown; data?: unknown } | null;
    if (message && message.type === 'NOTIFICATION_CLICK') {
      handler(message.data && typeof message.data === 'object' ? (message.data as Record<string, unknown>) : {});
    }
  };
  navigator.serviceWorker.addEventListener('message', listener);
  return () => navigator.serviceWorker.removeEventListener('message', listener);
}

function storedSubscriptionId(): string | null {
  try {
    const id = localStorage.getItem(PUSH_SUB_ID_KEY);
    return id && SAFE_ID.test(id) ? id : null;
  } catch {
    return null;
  }
}

/** The back end forgets this browser's subscription (while the session's token still holds). */
export async function withdrawPushRegistration(): Promise<void> {
  if (!isWebPushSupported()) return;
  const id = storedSubscriptionId();
  if (!id) return;
  try {
    await apiFetch(API_ENDPOINTS.WEB_PUSH_UNSUBSCRIBE(id), {
      method: 'DELETE',
    });
  } catch (error) {
    log.warn('Could not remove the push subscription from the back end:', error);
  }
}

/** The browser drops its subscription and the stored id goes. */
export async function unsubscribeBrowser(): Promise<void> {
  try {
    localStorage.removeItem(PUSH_SUB_ID_KEY);
  } catch {
    // Nothing stored.
  }
  if (!isWebPushSupported()) return;
  try {
    const registration = await navigator.serviceWorker.getRegistration('/');
    const subscription = await registration?.pushManager.getSubscription();
    await subscription?.unsubscribe();
  } catch (error) {
    log.warn('Could not unsubscribe this browser from push:', error);
  }
}

onSignOut('account', withdrawPushRegistration);
onSignOut('stores', unsubscribeBrowser);
