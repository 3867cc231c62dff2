// Service worker of the web build ("/sw.js"): no caching, push notifications
// while no window of the client has the focus, and their clicks. The
// handlers live in notifications/serviceWorker.ts.
import { onActivate, onInstall, onNotificationClick, onPush, type WorkerScope } from './notifications/serviceWorker.ts';

declare const self: ServiceWorkerGlobalScope;

const scope: WorkerScope = {
  caches: self.caches,
  clients: {
    matchAll: (options) => self.clients.matchAll(options),
    openWindow: (url) => self.clients.openWindow(url),
    claim: () => self.clients.claim(),
  },
  registration: { showNotification: (title, options) => self.registration.showNotification(title, options) },
  skipWaiting: () => self.skipWaiting(),
  origin: self.location.origin,
};

self.addEventListener('install', (event) => {
  event.waitUntil(onInstall(scope));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(onActivate(scope));
});

self.addEventListener('push', (event) => {
  event.waitUntil(onPush(scope, event.data ? event.data.text() : null));
});

self.addEventListener('notificationclick', (event) => {
  event.waitUntil(onNotificationClick(scope, event.notification, event.action));
});
