// Acknowledges what the user has in front of them without being asked: when
// the window gains the focus and shortly after the current channel changes,
// every conversation on screen with unread messages is marked read (a
// channel the user marked unread is left alone until they leave it).
import { subscribeKey } from 'valtio/utils';
import { logger } from '../logger.ts';
import { serverStoreState } from '../serverStore/index.ts';
import { ackSuppression, getChannelUnreadCount, getDmUnreadCount, markChannelAsRead } from '../unread/index.ts';
import { hasWindowFocus, onWindowFocusChange } from '../util/index.ts';
import { viewingChannels } from './actions.ts';
import { updateReadStatus } from './readAck.ts';

const log = logger('autoAck');

export const CHANNEL_CHANGE_ACK_DELAY_MS = 100;

let started = false;
let passTimer: ReturnType<typeof setTimeout> | null = null;

function ackChannel(channelId: string): void {
  if (ackSuppression.has(channelId) || getChannelUnreadCount(channelId) <= 0) return;
  log.debug(`Auto-acking channel ${channelId}`);
  markChannelAsRead(channelId).catch(() => {});
}

/** One acknowledge pass over what is on screen. */
export function runAutoAckPass(): void {
  if (!hasWindowFocus()) return;
  const viewed = viewingChannels();
  for (const { id, isDM } of viewed) {
    if (isDM) {
      if (getDmUnreadCount(id) > 0) {
        log.debug(`Auto-acking DM ${id}`);
        void updateReadStatus(id);
      }
    } else {
      ackChannel(id);
    }
  }
  if (viewed.some((entry) => entry.isDM)) return;
  const current = serverStoreState.currentChannel?.id;
  if (current && !viewed.some((entry) => entry.id === current)) ackChannel(current);
}

/** Starts the service once (the realtime start-up calls it). */
export function startAutoAck(): void {
  if (started) return;
  started = true;
  log.info('Starting auto-ack service');
  onWindowFocusChange((focused) => {
    if (focused) runAutoAckPass();
  });
  let previous = serverStoreState.currentChannel?.id ?? null;
  subscribeKey(serverStoreState, 'currentChannel', (channel) => {
    const next = channel?.id ?? null;
    if (next === previous) return;
    if (previous) ackSuppression.delete(previous);
    previous = next;
    if (passTimer) clearTimeout(passTimer);
    passTimer = setTimeout(() => {
      passTimer = null;
      runAutoAckPass();
    }, CHANNEL_CHANGE_ACK_DELAY_MS);
  });
}
