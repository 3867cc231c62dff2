// Service worker of the web build. It takes control at once and does nothing
// else yet; push notifications and their clicks arrive here later.
declare const self: ServiceWorkerGlobalScope;

self.addEventListener('install', (event) => {
  event.waitUntil(self.skipWaiting());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});
