// "NOTIFICATION_CREATE": a new inbox entry was filed for this user. The inbox
// follows, and the web shell's push prompt gets its chance. (The pop-up
// notifications of "PUSH_NOTIFICATION" belong to the desktop notification
// service.)
import { logger } from '../logger.ts';
import { attach, type ProcessorRouter } from '../processors/router.ts';
import { isObject } from '../records/index.ts';
import { maybeShowPushPrompt } from '../standins/pushPromptHooks.ts';
import { onInboxEntryArrived } from './inboxStore.ts';

const log = logger('notificationProc');

export function handleNotificationCreate(payload: unknown): void {
  if (isObject(payload) && payload.inbox === true) {
    onInboxEntryArrived().catch((error: unknown) => log.error('Inbox update failed:', error));
  }
  try {
    maybeShowPushPrompt();
  } catch {
    // The prompt never matters more than the notification.
  }
}

export function registerNotificationProcessors(router: ProcessorRouter): void {
  attach(router, 'NOTIFICATION_CREATE', handleNotificationCreate);
}
