// A channel history for the message store's tests: generated messages one
// second apart, and a fetch that pages them the way the local back end does
// (the newest page, `before`, `after` with `sort=asc`, `around`), counting
// the history requests it answers.
import type { Message } from '../records/index.ts';
import { installFetch, json, type RecordedRequest, type Route } from './fakes.ts';

const START = Date.parse('2024-01-01T00:00:00.000Z');

/** `count` messages of a channel, oldest first: ids "m0001"..., one second apart. */
export function generateChannel(channelId: string, count: number, from = 0): Message[] {
  return Array.from({ length: count }, (_, index) => messageAt(channelId, from + index));
}

export function messageAt(channelId: string, n: number, fields: Partial<Message> = {}): Message {
  return {
    id: `m${String(n + 1).padStart(5, '0')}`,
    channelId,
    serverId: 's1',
    senderId: 'u2',
    content: `Message ${n + 1}`,
    createdAt: new Date(START + n * 1000).toISOString(),
    author: { displayName: 'Bea', name: 'Bea', username: 'bea', avatarUrl: '' },
    ...fields,
  };
}

export interface FakeHistory {
  /** Every request the fake answered (history and others). */
  requests: RecordedRequest[];
  /** History requests of a channel. */
  historyRequests(channelId?: string): URL[];
  channels: Record<string, Message[]>;
}

function page(list: Message[], url: URL): unknown {
  const limit = Number(url.searchParams.get('limit') ?? 50);
  const before = url.searchParams.get('before');
  const after = url.searchParams.get('after');
  const around = url.searchParams.get('around');
  let slice: Message[];
  let hasMore: boolean;
  let hasMoreBefore: boolean;
  let hasMoreAfter: boolean;
  if (around) {
    const index = list.findIndex((message) => message.id === around);
    if (index === -1) return null;
    let olderCount = Math.ceil((limit - 1) / 2);
    let newerCount = limit - 1 - olderCount;
    const olderRoom = index;
    const newerRoom = list.length - 1 - index;
    if (olderRoom < olderCount) {
      newerCount += olderCount - olderRoom;
      olderCount = olderRoom;
    } else if (newerRoom < newerCount) {
      olderCount += newerCount - newerRoom;
      newerCount = newerRoom;
    }
    const start = Math.max(0, index - olderCount);
    const end = Math.min(list.length, index + 1 + newerCount);
    slice = list.slice(start, end);
    hasMoreBefore = start > 0;
    hasMoreAfter = end < list.length;
    hasMore = hasMoreBefore;
  } else if (after) {
    const time = Date.parse(after);
    const newer = list.filter((message) => Date.parse(message.createdAt) > time);
    slice = newer.slice(0, limit);
    hasMore = newer.length > limit;
    hasMoreBefore = true;
    hasMoreAfter = hasMore;
  } else if (before) {
    const time = Date.parse(before);
    const older = list.filter((message) => Date.parse(message.createdAt) < time);
    slice = older.slice(Math.max(0, older.length - limit));
    hasMore = older.length > limit;
    hasMoreBefore = hasMore;
    hasMoreAfter = true;
  } else {
    const pageNumber = Number(url.searchParams.get('page') ?? 1);
    const end = list.length - (pageNumber - 1) * limit;
    slice = list.slice(Math.max(0, end - limit), Math.max(0, end));
    hasMore = end - limit > 0;
    hasMoreBefore = hasMore;
    hasMoreAfter = pageNumber > 1;
  }
  return {
    success: true,
    messages: slice,
    hasMore,
    hasMoreBefore,
    hasMoreAfter,
    before_ts: slice[0]?.createdAt ?? null,
    after_ts: slice[slice.length - 1]?.createdAt ?? null,
  };
}

/**
 * Serves the channels' histories under "/api/messages/<channelId>"; any other
 * request goes to `other` (404 without it).
 */
export function installHistory(channels: Record<string, Message[]>, other?: Route): FakeHistory {
  const requests = installFetch(async (request) => {
    const url = new URL(request.url);
    const match = /\/api\/messages\/([^/]+)$/.exec(url.pathname);
    if (match && request.method === 'GET') {
      const list = channels[decodeURIComponent(match[1])];
      const answer = list ? page(list, url) : null;
      return answer ? json(answer) : json({ error: 'MESSAGE_NOT_FOUND', message: 'Not found' }, 404);
    }
    return other ? other(request) : json({ error: 'NOT_FOUND', message: 'Not found' }, 404);
  });
  return {
    requests,
    channels,
    historyRequests(channelId) {
      return requests
        .map((request) => new URL(request.url))
        .filter((url) => url.pathname.startsWith('/api/messages/') && (!channelId || url.pathname.endsWith(`/${channelId}`)));
    },
  };
}
