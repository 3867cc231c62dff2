import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, signInAs } from '../testing/fakes.ts';
import { generateChannel, installHistory, messageAt, type FakeHistory } from '../testing/fakeHistory.ts';
import type { Message } from '../records/index.ts';
import {
  addReaction,
  clearAllMessages,
  ensureBuffer,
  getBuffer,
  getLastMessageId,
  insertOptimistic,
  markViewing,
  receiveRealtimeMessage,
  removeReaction,
} from './actions.ts';
import {
  fetchInitialMessages,
  fetchNewerMessages,
  fetchOlderMessages,
  jumpToMessageFetch,
  setActiveChannel,
} from './fetch.ts';
import { HELD_UPDATE_TTL_MS, holdUpdate } from './heldUpdates.ts';
import { pinMessage, pinState, unpinMessage, fetchPins, handleSocketUpdate } from './pins.ts';
import { fetchReplyMessage } from './reply.ts';
import { MAX_BUFFER, MAX_VISIBLE, messageState, setWindow, type MessageBuffer } from '../messageStore/index.ts';

const CHANNEL = 'c1';

function numbers(list: readonly Message[]): number[] {
  return list.map((message) => Number(message.id.slice(1)));
}

/** The window with its reserves, oldest first, has no hole and no repeat. */
function expectContiguous(buffer: MessageBuffer): void {
  const all = numbers([...buffer.olderBuffer.messages, ...buffer.messages, ...buffer.newerBuffer.messages]);
  expect(all.every((n, index) => index === 0 || n === all[index - 1] + 1)).toBe(true);
}

function expectBounded(buffer: MessageBuffer): void {
  expect(buffer.messages.length).toBeLessThanOrEqual(MAX_VISIBLE);
  expect(buffer.olderBuffer.messages.length).toBeLessThanOrEqual(MAX_BUFFER);
  expect(buffer.newerBuffer.messages.length).toBeLessThanOrEqual(MAX_BUFFER);
  expect(buffer._idSet.size).toBe(buffer.messages.length);
}

let history: FakeHistory;

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  await signInAs('u1');
  clearAllMessages();
  history = installHistory({ [CHANNEL]: generateChannel(CHANNEL, 1000) });
});

afterEach(() => {
  clearAllMessages();
  vi.useRealTimers();
});

/** Loads the first page and lets the older prefetch land. */
async function openAtLiveEnd(): Promise<MessageBuffer> {
  await fetchInitialMessages(CHANNEL);
  await vi.advanceTimersByTimeAsync(100);
  return getBuffer(CHANNEL)!;
}

describe('paging a 1000-message channel', () => {
  it('scrolls up to the first message and back down, each step taken from the reserve without a request', async () => {
    const buffer = await openAtLiveEnd();
    expect(numbers(buffer.messages)).toEqual(Array.from({ length: 50 }, (_, i) => 951 + i));
    expect(buffer.olderBuffer.messages).toHaveLength(50);

    let steps = 0;
    while (buffer.hasMoreBefore) {
      const requests = history.historyRequests().length;
      const result = await fetchOlderMessages(CHANNEL);
      expect(result).toMatchObject({ success: true, fromBuffer: true });
      expect(history.historyRequests()).toHaveLength(requests);
      expectBounded(buffer);
      expectContiguous(buffer);
      await vi.advanceTimersByTimeAsync(100);
      steps += 1;
    }
    expect(steps).toBe(19);
    expect(buffer.messages[0].id).toBe('m00001');
    expect(buffer.hasMoreAfter).toBe(true);
    expect(await fetchOlderMessages(CHANNEL)).toEqual({ success: false, reason: 'No more messages' });

    while (buffer.hasMoreAfter) {
      const result = await fetchNewerMessages(CHANNEL);
      expect(result.success).toBe(true);
      expectBounded(buffer);
      expectContiguous(buffer);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(numbers(buffer.messages).at(-1)).toBe(1000);
    expect(buffer.gapCount).toBe(0);
  });

  it('jumps to an old message by loading the page around it, then pages on from there', async () => {
    const buffer = await openAtLiveEnd();
    const jump = await jumpToMessageFetch(CHANNEL, 'm00100');
    expect(jump).toEqual({ success: true, targetMessageFound: true });
    expect(history.historyRequests().at(-1)?.searchParams.get('around')).toBe('m00100');
    expect(numbers(buffer.messages)).toEqual(Array.from({ length: 50 }, (_, i) => 75 + i));
    expect(buffer).toMatchObject({ hasMoreBefore: true, hasMoreAfter: true });
    // The live-end window it left does not border the page: the reserve is not made of it.
    expect(buffer.olderBuffer.messages).toHaveLength(0);

    const older = await fetchOlderMessages(CHANNEL);
    expect(older.fromBuffer).toBeUndefined();
    expect(history.historyRequests().at(-1)?.searchParams.get('before')).toBe(messageAt(CHANNEL, 74).createdAt);
    expectContiguous(buffer);
    expect(numbers(buffer.messages)[0]).toBe(25);
  });

  it('jumps to a message of the older reserve without a request', async () => {
    const buffer = await openAtLiveEnd();
    const requests = history.historyRequests().length;
    expect(await jumpToMessageFetch(CHANNEL, 'm00920')).toEqual({ success: true, targetMessageFound: true });
    expect(history.historyRequests()).toHaveLength(requests);
    expect(buffer.messages).toHaveLength(100);
    expectContiguous(buffer);
  });

  it('keeps the reserve next to the window while live messages push the window forward', async () => {
    const buffer = await openAtLiveEnd();
    history.channels[CHANNEL].push(...generateChannel(CHANNEL, 400, 1000));
    for (let n = 1000; n < 1400; n += 1) {
      expect(receiveRealtimeMessage(CHANNEL, history.channels[CHANNEL][n])).toBe(true);
      if (buffer.messages.length === MAX_VISIBLE && n === 1150) {
        // The 201st message moved the oldest into the reserve.
        expect(buffer.hasMoreBefore).toBe(true);
        expect(buffer.beforeCursor).toBe(buffer.messages[0].createdAt);
      }
      expectBounded(buffer);
    }
    expectContiguous(buffer);
    expect(buffer.olderBuffer.messages).toHaveLength(MAX_BUFFER);
    expect(numbers(buffer.olderBuffer.messages).at(-1)! + 1).toBe(numbers(buffer.messages)[0]);

    // Paging back through the reserve meets the back end's pages without a hole.
    for (let step = 0; step < 6; step += 1) {
      await fetchOlderMessages(CHANNEL);
      await vi.advanceTimersByTimeAsync(100);
      expectContiguous(buffer);
    }
  });

  it('shares one request between two first-page loads, and ends the history on a page it already holds', async () => {
    await Promise.all([fetchInitialMessages(CHANNEL), fetchInitialMessages(CHANNEL)]);
    expect(history.historyRequests()).toHaveLength(1);

    const buffer = getBuffer(CHANNEL)!;
    buffer.beforeCursor = buffer.messages.at(-1)!.createdAt;
    history.channels[CHANNEL] = history.channels[CHANNEL].slice(950);
    const result = await fetchOlderMessages(CHANNEL);
    expect(result).toEqual({ success: true, messages: [] });
    expect(buffer.hasMoreBefore).toBe(false);
  });

  it('answers "No cursor" without leaving older paging stuck as loading', async () => {
    const buffer = ensureBuffer(CHANNEL);
    Object.assign(buffer, { ready: true, hasMoreBefore: true, beforeCursor: null });
    expect(await fetchOlderMessages(CHANNEL)).toEqual({ success: false, error: 'No cursor' });
    expect(buffer.isLoadingOlder).toBe(false);
    buffer.beforeCursor = messageAt(CHANNEL, 500).createdAt;
    const result = await fetchOlderMessages(CHANNEL);
    expect(result.success).toBe(true);
    expect(result.messages).toHaveLength(50);
  });

  it('evicts the least recently used buffer beyond 50, never a viewed one', async () => {
    vi.setSystemTime(0);
    for (let index = 0; index < 50; index += 1) {
      vi.setSystemTime(index + 1);
      ensureBuffer(`x${index}`);
    }
    const release = markViewing('x0');
    vi.setSystemTime(100);
    setActiveChannel(CHANNEL);
    expect(getBuffer('x0')).not.toBeNull();
    expect(getBuffer('x1')).toBeNull();
    expect(Object.keys(messageState.channels)).toHaveLength(50);
    release();
    release();
    expect(messageState.viewing.x0).toBeUndefined();
  });
});

describe('live messages', () => {
  function readyBuffer(messages: Message[]): MessageBuffer {
    const buffer = ensureBuffer(CHANNEL);
    setWindow(buffer, messages);
    buffer.ready = true;
    return buffer;
  }

  function optimistic(buffer: MessageBuffer, nonce: string): void {
    insertOptimistic(buffer, { id: nonce, channelId: CHANNEL, content: 'hi', createdAt: new Date().toISOString(), senderName: 'Ada' }, nonce);
  }

  it.each([
    ['the realtime echo first, then the send answer', ['echo', 'answer']],
    ['the send answer first, then the realtime echo', ['answer', 'echo']],
  ])('stores my message once with %s', (_label, order) => {
    const buffer = readyBuffer(generateChannel(CHANNEL, 3));
    optimistic(buffer, 'temp_1_abc');
    const real = messageAt(CHANNEL, 3, { nonce: 'temp_1_abc', senderId: 'u1', senderName: 'Unknown User' });
    for (const path of order) receiveRealtimeMessage(CHANNEL, path === 'echo' ? { ...real } : { ...real, _nonce: 'temp_1_abc' }, true);
    expect(buffer.messages.map((message) => message.id)).toEqual(['m00001', 'm00002', 'm00003', 'm00004']);
    expect(buffer.messages[3]).toMatchObject({ senderName: 'Ada' });
    expect(buffer.messages[3]._optimistic).toBeUndefined();
    expect(buffer.pendingNonces.size).toBe(0);
    expect(buffer._idSet.has('temp_1_abc')).toBe(false);
  });

  it('drops the copy when its real message is already in the window', () => {
    const buffer = readyBuffer(generateChannel(CHANNEL, 4));
    optimistic(buffer, 'temp_2_abc');
    expect(receiveRealtimeMessage(CHANNEL, messageAt(CHANNEL, 3, { nonce: 'temp_2_abc' }))).toBe(true);
    expect(buffer.messages.map((message) => message.id)).toEqual(['m00001', 'm00002', 'm00003', 'm00004']);
  });

  it('counts a live message as a gap away from the live end, but shows a forced one', () => {
    const buffer = readyBuffer(generateChannel(CHANNEL, 2));
    buffer.hasMoreAfter = true;
    expect(receiveRealtimeMessage(CHANNEL, messageAt(CHANNEL, 5))).toBe(false);
    expect(buffer.gapCount).toBe(1);
    expect(receiveRealtimeMessage(CHANNEL, messageAt(CHANNEL, 6, { senderId: 'u1' }), true)).toBe(true);
    expect(buffer.messages.at(-1)?.id).toBe('m00007');
  });

  it('applies a held update when its message arrives within a minute, and drops it after', () => {
    readyBuffer([]);
    holdUpdate('m00001', { embeds: [{ type: 'link' }] });
    receiveRealtimeMessage(CHANNEL, messageAt(CHANNEL, 0));
    expect(getBuffer(CHANNEL)!.messages[0].embeds).toEqual([{ type: 'link' }]);

    holdUpdate('m00002', { embeds: [{ type: 'image' }] });
    vi.advanceTimersByTime(HELD_UPDATE_TTL_MS);
    receiveRealtimeMessage(CHANNEL, messageAt(CHANNEL, 1));
    expect(getBuffer(CHANNEL)!.messages[1].embeds).toBeUndefined();
  });

  it('adds and removes reactions, deleting a key with no user left', () => {
    const buffer = readyBuffer([messageAt(CHANNEL, 0, { reactions: { '👍': ['u3'] } as unknown as Message['reactions'] })]);
    addReaction(CHANNEL, 'm00001', '👍', 'u2', 'Bea');
    addReaction(CHANNEL, 'm00001', '👍', 'u2', 'Bea');
    expect(buffer.messages[0].reactions).toEqual({ '👍': [{ userId: 'u3' }, { userId: 'u2', userName: 'Bea' }] });
    removeReaction(CHANNEL, 'm00001', '👍', 'u3');
    removeReaction(CHANNEL, 'm00001', '👍', 'u2');
    expect(buffer.messages[0].reactions).toEqual({});
    expect(buffer.messages[0].updatedAt).toBeDefined();
  });

  it('answers the newest real message as the last message id', () => {
    const buffer = readyBuffer([
      messageAt(CHANNEL, 0),
      messageAt(CHANNEL, 1, { _status: 'failed' }),
      messageAt(CHANNEL, 2, { id: 'temp_9_x' }),
    ]);
    optimistic(buffer, 'temp_3_abc');
    expect(getLastMessageId(CHANNEL)).toBe('m00001');
  });
});

describe('pins and reply parents', () => {
  it('pins at once and takes the pin back when the back end refuses; unpin restores the list', async () => {
    let refuse = true;
    installHistory({}, (request) => {
      if (request.method === 'GET') return json({ success: true, pins: [{ messageId: 'p1', id: 'p1' }], hasMore: false });
      return refuse ? json({ message: 'No' }, 403) : json({ success: true });
    });
    await fetchPins(CHANNEL);
    const pinning = pinMessage(CHANNEL, 'm9', 's1');
    expect([...pinState.pinnedMessageIds[CHANNEL]]).toEqual(['p1', 'm9']);
    await expect(pinning).rejects.toThrow('No');
    expect(pinState.pins[CHANNEL].map((row) => row.messageId)).toEqual(['p1']);
    expect(pinState.pinnedMessageIds[CHANNEL].has('m9')).toBe(false);

    await expect(unpinMessage(CHANNEL, 'p1', 's1')).rejects.toThrow('No');
    expect(pinState.pinnedMessageIds[CHANNEL].has('p1')).toBe(true);
    refuse = false;
    await unpinMessage(CHANNEL, 'p1', 's1');
    expect(pinState.pins[CHANNEL]).toEqual([]);

    // My own pin echoed from another session is not applied twice.
    handleSocketUpdate({ channelId: CHANNEL, messageId: 'm7', isPinned: true, pinnedBy: 'u1' });
    expect(pinState.pins[CHANNEL]).toEqual([]);
  });

  it('remembers a reply parent the back end no longer has, and does not ask again', async () => {
    history = installHistory({}, () => json({ error: 'MESSAGE_NOT_FOUND' }, 404));
    expect(await fetchReplyMessage('gone1', CHANNEL, false)).toBeNull();
    expect(messageState.goneReplyParents.gone1).toBe(true);
    expect(await fetchReplyMessage('gone1', CHANNEL, false)).toBeNull();
    expect(history.requests).toHaveLength(1);
  });
});
