// The notification inbox and its realtime processor.
export * from './inboxStore.ts';
export { handleNotificationCreate, handlePushNotificationEvent, registerNotificationProcessors } from './notificationProcessor.ts';
