// Notifications outside the message list: the system's notification
// permission and notifications (the host's rich notification, the desktop
// shell's plugin or the browser's), notification sounds, the pop-ups the back
// end pushes, web push with its service worker, and the soft prompt that
// asks for push.
export type { PermissionStatus } from './types.ts';
export {
  checkIsDesktopShell,
  getPermissionStatus,
  isDesktopShell,
  isPermissionGranted,
  openNotificationSettings,
  requestPermission,
  sendNotification,
  type NotificationRequest,
  type RichNotificationRequest,
} from './notificationService.ts';
export {
  DEFAULT_SOUND_URL,
  MAX_SOUND_BYTES,
  MAX_SOUND_SECONDS,
  getSoundPrefs,
  playNotificationSound,
  resetSound,
  setCustomSound,
  setSoundEnabled,
  type CustomSoundError,
  type NotificationSoundPrefs,
  type SoundKind,
} from './notificationSounds.ts';
export { handlePushNotification, type PushNotificationPayload } from './pushNotifications.ts';
export { dismissPushPrompt, maybeShowPushPrompt, pushPromptState } from './pushPrompt.ts';
export {
  enablePushNotifications,
  isWebPushSupported,
  onNotificationClick,
  registerServiceWorker,
  subscribeToPush,
} from './webPush.ts';
