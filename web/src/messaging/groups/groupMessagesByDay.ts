// Runs of messages for the message list: one date item per local calendar
// day, then the day's messages in groups of one sender. A group breaks on a
// change of sender, a pause of seven minutes, a reply, a forwarded message
// and around system messages. Pure: no store, no DOM.
import type { Message } from '../../core/records/index.ts';
import { toDayKey } from '../../core/util/index.ts';

/** A pause this long starts a new group. */
export const GROUP_BREAK_MS = 420_000;
/** A pause this long also gets more room above the new group. */
export const LARGE_GAP_MS = 480_000;
const TIME_CACHE_LIMIT = 2000;
const TIME_CACHE_DROP = 500;

export interface MessageGroup {
  senderId: string | undefined;
  senderName: string | undefined;
  senderUsername: string | null;
  senderAvatar: string | null | undefined;
  senderIsBot: boolean;
  senderServerTag: string | null | undefined;
  senderServerTagColor: string | null | undefined;
  senderServerTagEmoji: string | null | undefined;
  senderPrimaryTag: unknown;
  senderAvatarDecoration: unknown;
  senderAvatarDecorationUrl: string | null;
  hasLargeGap: boolean;
  messages: Message[];
}

export type MessageGroupItem =
  | { type: 'date'; date: string; timestamp: string; key: string }
  | { type: 'messages'; group: MessageGroup; key: string };

/** Parsed `createdAt` texts; the oldest entries go first when it is full. */
const timeCache = new Map<string, number>();

/** Epoch ms of a message's `createdAt`; 0 when missing or unparsable. */
export function messageTime(message: Pick<Message, 'createdAt'>): number {
  const value = message.createdAt as unknown;
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value !== 'string' || value === '') return 0;
  const cached = timeCache.get(value);
  if (cached !== undefined) return cached;
  const parsed = Date.parse(value);
  const time = Number.isNaN(parsed) ? 0 : parsed;
  if (timeCache.size >= TIME_CACHE_LIMIT) {
    let dropped = 0;
    for (const key of timeCache.keys()) {
      timeCache.delete(key);
      if (++dropped >= TIME_CACHE_DROP) break;
    }
  }
  timeCache.set(value, time);
  return time;
}

export function isSystemMessage(message: Message): boolean {
  return message.messageType === 'system';
}

/** A new group opened by `message`. */
export function startGroup(message: Message, hasLargeGap: boolean): MessageGroup {
  return {
    senderId: message.senderId,
    senderName: message.senderName,
    senderUsername: message.senderUsername ?? null,
    senderAvatar: message.senderAvatar,
    senderIsBot: message.senderIsBot ?? false,
    senderServerTag: message.senderServerTag,
    senderServerTagColor: message.senderServerTagColor,
    senderServerTagEmoji: message.senderServerTagEmoji,
    senderPrimaryTag: message.senderPrimaryTag,
    senderAvatarDecoration: message.senderAvatarDecoration,
    senderAvatarDecorationUrl: message.senderAvatarDecorationUrl ?? null,
    hasLargeGap,
    messages: [message],
  };
}

export interface DayRun<T> {
  /** The local calendar day, as `toDayKey` writes it. */
  date: string;
  /** Epoch ms of the day's first entry. */
  first: number;
  entries: { entry: T; time: number }[];
}

/** Entries split into local calendar days, days in time order, each day's entries in their given order. */
export function splitByDay<T>(entries: readonly T[], timeOf: (entry: T) => number): DayRun<T>[] {
  const days = new Map<string, DayRun<T>>();
  for (const entry of entries) {
    const time = timeOf(entry);
    const date = toDayKey(time);
    let day = days.get(date);
    if (!day) {
      day = { date, first: time, entries: [] };
      days.set(date, day);
    }
    day.entries.push({ entry, time });
  }
  return [...days.values()].sort((a, b) => a.first - b.first);
}

/** The date item that opens a day in the list. */
export function dayItem(day: Pick<DayRun<unknown>, 'date' | 'first'>): { type: 'date'; date: string; timestamp: string; key: string } {
  return { type: 'date', date: day.date, timestamp: new Date(day.first).toISOString(), key: `date-${day.date}` };
}

export function groupMessagesByDay(messages: readonly Message[]): MessageGroupItem[] {
  const dated = messages.filter((message) => messageTime(message) !== 0);
  const items: MessageGroupItem[] = [];
  for (const day of splitByDay(dated, messageTime)) {
    items.push(dayItem(day));
    let group: MessageGroup | null = null;
    let previousSender: string | undefined;
    let previousTime: number | null = null;
    let previousWasSystem = false;
    day.entries.forEach(({ entry: message, time }, position) => {
      const system = isSystemMessage(message);
      const gap = previousTime === null ? 0 : time - previousTime;
      const breaks =
        group === null ||
        system ||
        previousWasSystem ||
        previousSender === undefined ||
        message.senderId !== previousSender ||
        gap >= GROUP_BREAK_MS ||
        Boolean(message.replyToId) ||
        message.messageType === 'forwarded';
      if (breaks) {
        group = startGroup(message, gap >= LARGE_GAP_MS && !system && !previousWasSystem);
        items.push({ type: 'messages', group, key: message.id ? `group-${message.id}` : `fallback-group-${position}` });
      } else {
        group!.messages.push(message);
      }
      if (system) {
        previousSender = undefined;
        previousTime = null;
      } else {
        previousSender = message.senderId;
        previousTime = time;
      }
      previousWasSystem = system;
    });
  }
  return items;
}
