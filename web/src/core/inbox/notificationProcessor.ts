// Notifications from the back end. "NOTIFICATION_CREATE": a new inbox entry
// was filed for this user, and the inbox follows. "PUSH_NOTIFICATION": a
// pop-up, handed to the desktop notification service. After either, the web
// shell's push prompt gets its chance.
import { logger } from '../logger.ts';
import { attach, type ProcessorContext, type ProcessorRouter } from '../router/index.ts';
import { isObject } from '../records/index.ts';
import { handlePushNotification, maybeShowPushPrompt } from '../../notifications/index.ts';
import { onInboxEntryArrived } from './inboxStore.ts';

const log = logger('notificationProc');

function offerPushPrompt(): void {
  try {
    void maybeShowPushPrompt().catch(() => {});
  } catch {
    // The prompt never matters more than the notification.
  }
}

export function handleNotificationCreate(payload: unknown): void {
  if (isObject(payload) && payload.inbox === true) {
    onInboxEntryArrived().catch((error: unknown) => log.error('Inbox update failed:', error));
  }
  offerPushPrompt();
}

export async function handlePushNotificationEvent(payload: unknown, context?: ProcessorContext): Promise<void> {
  try {
    await handlePushNotification(payload, context);
  } catch (error) {
    log.error('Failed to handle a pushed notification:', error);
  } finally {
    offerPushPrompt();
  }
}

export function registerNotificationProcessors(router: ProcessorRouter): void {
  attach(router, 'PUSH_NOTIFICATION', handlePushNotificationEvent);
  attach(router, 'NOTIFICATION_CREATE', handleNotificationCreate);
}
