// What the notification processor asks of the desktop notification service
// (sounds, system notifications, rich toasts). The service arrives with its
// own issue; until then a pop-up notification shows nothing.

/** Shows a pop-up notification of the back end ("PUSH_NOTIFICATION"). */
export function handlePushNotification(_payload: unknown): void {}
