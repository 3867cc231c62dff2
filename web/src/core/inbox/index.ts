// The notification inbox and its realtime processor.
export * from './inboxStore.ts';
export { handleNotificationCreate, registerNotificationProcessors } from './notificationProcessor.ts';
