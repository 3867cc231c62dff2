// "PUSH_NOTIFICATION": what the back end decided is worth a pop-up. Here the
// client refreshes what the event changes, plays the conversation's sound
// unless the user is looking at it, and shows a system notification unless
// the window has the focus. The back end applies mutes and preferences; the
// only rules here are the focus and whether the source is on screen.
import { logger } from '../core/logger.ts';
import { activeDmState } from '../core/dms/index.ts';
import { getFriends, getPendingRequests } from '../core/friends/index.ts';
import { presenceState } from '../core/people/index.ts';
import { resolveContext, type ProcessorContext } from '../core/router/index.ts';
import { sendNotification } from './notificationService.ts';
import { playNotificationSound, type SoundKind } from './notificationSounds.ts';

const log = logger('notificationService');

export interface PushNotificationPayload {
  type?: string;
  title?: string;
  body?: string;
  data?: Record<string, unknown>;
}

interface MentionRecord {
  id?: unknown;
  username?: unknown;
  name?: unknown;
}

const text = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);

function windowFocused(): boolean {
  return typeof document !== 'undefined' && document.hasFocus();
}

function currentPath(): string {
  return typeof location === 'undefined' ? '/' : location.pathname;
}

/** The sound kind of a push: "dm" for a direct message, "channel" with both a server and a channel. */
export function soundKindOf(type: string | undefined, data: Record<string, unknown>): SoundKind | null {
  if (type === 'dm_message') return 'dm';
  if (text(data.serverId) && text(data.channelId)) return 'channel';
  return null;
}

/** Whether the user, with the window focused, is looking at the push's source. */
export function isLookingAt(kind: SoundKind, data: Record<string, unknown>, path: string): boolean {
  if (kind === 'dm') {
    const sender = text(data.senderId);
    if (!path.startsWith('/dm/')) return false;
    return (sender !== undefined && activeDmState.activeDmUserId === sender) || path === `/dm/${sender}`;
  }
  return path.startsWith(`/servers/${String(data.serverId)}/channels/${String(data.channelId)}`);
}

/** The tag and `velmor://` link of a push's notification. */
export function notificationTarget(type: string | undefined, data: Record<string, unknown>, now = Date.now()) {
  const tag = text(data.messageId) ?? text(data.taskId) ?? text(data.eventId) ?? `velmor-${now}`;
  const n = encodeURIComponent(tag);
  let deepLink: string | undefined;
  const sender = text(data.senderId);
  const server = text(data.serverId);
  const channel = text(data.channelId);
  if (type === 'dm_message' && sender) deepLink = `velmor://dm/${sender}?n=${n}`;
  else if (server && channel) deepLink = `velmor://channels/${server}/${channel}?n=${n}`;
  return { tag, deepLink };
}

/**
 * The body as plain text, mentions by name. The markdown reader (with the
 * emoji set and the math renderer behind it) loads with the first
 * notification shown, not with the client.
 */
export async function plainBody(body: string, mentions: unknown): Promise<string> {
  const { toPlainText } = await import('../messaging/markdown/plainText.ts');
  const list = Array.isArray(mentions) ? (mentions as MentionRecord[]) : [];
  return toPlainText(body, {
    mentions: list,
    mentionResolver: (userId: string) => {
      const known = list.find((m) => m && m.id === userId);
      if (known) return text(known.username) ?? text(known.name) ?? null;
      return text(presenceState.presenceMap[userId]?.username) ?? null;
    },
  });
}

async function refreshFriends(type: string): Promise<void> {
  try {
    await getPendingRequests();
    if (type === 'friend_accepted') await getFriends();
  } catch (error) {
    log.error('Failed to refresh friends:', error);
  }
}

export async function handlePushNotification(payload: unknown, context?: ProcessorContext): Promise<void> {
  if (!payload || typeof payload !== 'object') return;
  const push = payload as PushNotificationPayload;
  const type = text(push.type);
  const data: Record<string, unknown> = push.data && typeof push.data === 'object' ? push.data : {};

  if (type === 'friend_request' || type === 'friend_accepted') void refreshFriends(type);
  const server = text(data.serverId);
  if (server && (type === 'task_assigned' || type === 'event_invite')) {
    const { queryClient } = resolveContext(context);
    void queryClient?.invalidateQueries({ queryKey: [type === 'task_assigned' ? 'tasks' : 'events', server] });
  }

  const focused = windowFocused();
  const kind = soundKindOf(type, data);
  if (kind && !(focused && isLookingAt(kind, data, currentPath()))) {
    playNotificationSound(kind).catch(() => {});
  }

  if (!focused) {
    try {
      const { tag, deepLink } = notificationTarget(type, data);
      const icon = text(data.senderAvatar);
      await sendNotification({
        title: text(push.title) ?? 'Velmor',
        body: await plainBody(typeof push.body === 'string' ? push.body : '', data.mentions),
        ...(icon ? { icon } : {}),
        tag,
        ...(deepLink ? { deepLink } : {}),
        onClick: () => window.dispatchEvent(new CustomEvent('notificationClicked', { detail: { type, ...data } })),
      });
    } catch (error) {
      log.error('Failed to show notification:', error);
    }
  }

  window.dispatchEvent(new CustomEvent('pushNotificationReceived', { detail: payload }));
}
