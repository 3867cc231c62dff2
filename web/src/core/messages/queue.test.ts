import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { clearAllMessages, ensureBuffer, getBuffer } from './actions.ts';
import { cancelOptimisticMessage, retryMessage, sendMessage, type SendResult } from './send.ts';
import { setWindow } from '../messageStore/index.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../testing/fakes.ts';
import { cancelPendingSends, getQueueStats, MAX_CONCURRENT_SENDS, resetQueue } from './queue.ts';

/** A send answer the way the back end gives it. */
function stored(body: Record<string, unknown>, n: number): Record<string, unknown> {
  return {
    id: `m${n}`,
    channelId: body.channelId,
    content: body.content,
    nonce: body.nonce,
    senderId: 'u1',
    createdAt: new Date(Date.parse('2024-01-01T00:00:00.000Z') + n * 1000).toISOString(),
    author: { displayName: 'Ada', name: 'Ada', username: 'ada' },
  };
}

type Answer = (request: RecordedRequest, n: number) => Response | Promise<Response>;

/** The back end's send endpoint answering from a script (one entry per request), then with success. */
function sendBackEnd(script: Answer[] = []): { sends: () => RecordedRequest[]; times: number[] } {
  const times: number[] = [];
  let n = 0;
  const requests = installFetch(async (request) => {
    if (!request.url.endsWith('/send_message')) return json({ timeoutUntil: null });
    times.push(Date.now());
    n += 1;
    const answer = script.shift();
    return answer ? answer(request, n) : json(stored(request.body as Record<string, unknown>, n));
  });
  return { sends: () => requests.filter((request) => request.url.endsWith('/send_message')), times };
}

const networkError: Answer = () => {
  throw new TypeError('Failed to fetch');
};
const unavailable: Answer = () => json({ message: 'Service unavailable' }, 503);

function readyChannel(id: string) {
  const buffer = ensureBuffer(id);
  setWindow(buffer, []);
  buffer.ready = true;
  return buffer;
}

const send = (channelId: string, content: string) => sendMessage({ channelId, serverId: 's1', content });

beforeEach(async () => {
  vi.useFakeTimers();
  activateBaseLocale();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  await signInAs('u1');
  resetQueue();
  clearAllMessages();
  window.dispatchEvent(new Event('online'));
  readyChannel('c1');
});

afterEach(() => {
  resetQueue();
  vi.useRealTimers();
});

describe('the outgoing queue', () => {
  it('keeps five sends in flight, starts the next as one finishes, and posts and stores them in order', async () => {
    const release: (() => void)[] = [];
    const slow: Answer = (request, n) => new Promise((resolve) => release.push(() => resolve(json(stored(request.body as Record<string, unknown>, n)))));
    const backEnd = sendBackEnd(Array.from({ length: 7 }, () => slow));
    const results = Array.from({ length: 7 }, (_, i) => send('c1', `text ${i + 1}`));
    await vi.advanceTimersByTimeAsync(0);
    expect(getQueueStats()).toEqual({ queued: 2, active: MAX_CONCURRENT_SENDS, retrying: 0 });
    expect(getBuffer('c1')!.messages.map((message) => message._status)).toEqual(Array(7).fill('sending'));

    release[2]();
    await vi.advanceTimersByTimeAsync(0);
    expect(backEnd.sends()).toHaveLength(6);
    release[0]();
    await vi.advanceTimersByTimeAsync(0);
    expect(backEnd.sends()).toHaveLength(7);
    for (const done of release) done();
    expect((await Promise.all(results)).every((result) => result.success)).toBe(true);

    expect(backEnd.sends().map((request) => (request.body as { content: string }).content)).toEqual(
      Array.from({ length: 7 }, (_, i) => `text ${i + 1}`),
    );
    const window = getBuffer('c1')!.messages;
    expect(window.map((message) => message.content)).toEqual(Array.from({ length: 7 }, (_, i) => `text ${i + 1}`));
    expect(window.some((message) => message._optimistic)).toBe(false);
  });

  it('fails a message at once on a typed rate limit and marks its copy with the reason', async () => {
    const backEnd = sendBackEnd([
      () => json({ error: 'SLOWMODE_ACTIVE', message: 'Slow down', type: 'slowmode_active', reason: 'slowmode', retryAfter: 9 }, 429),
    ]);
    const result = await send('c1', 'hello');
    expect(result).toEqual({ success: false, error: 'Slow down', type: 'slowmode_active', reason: 'slowmode', retryAfter: 9 });
    expect(getBuffer('c1')!.messages[0]).toMatchObject({
      _status: 'failed',
      _errorMessage: 'Slow down',
      _errorType: 'slowmode_active',
      _errorReason: 'slowmode',
    });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(backEnd.sends()).toHaveLength(1);
  });

  it.each([
    ['three 503 answers, then success', [unavailable, unavailable, unavailable], [200, 400, 800], true],
    ['four network failures', [networkError, networkError, networkError, networkError], [200, 400, 800], false],
    ['two untyped rate limits and three 503 answers, then success', [
      () => json({ message: 'Too many' }, 429),
      () => json({ message: 'Too many', retryAfter: 2 }, 429),
      unavailable,
      unavailable,
      unavailable,
    ], [5000, 2000, 200, 400, 800], true],
  ] as const)('retries %s with the expected waits', async (_label, script, waits, succeeds) => {
    const backEnd = sendBackEnd([...script]);
    const result = send('c1', 'hello');
    await vi.advanceTimersByTimeAsync(30_000);
    const settled: SendResult = await result;
    expect(settled.success).toBe(succeeds);
    expect(backEnd.times.slice(1).map((time, index) => time - backEnd.times[index])).toEqual(waits);
    if (!succeeds) {
      // No answer at all reads as a network failure, not as the browser's own text.
      expect(settled).toEqual({ success: false, error: 'Could not reach Velmor. Check your connection.' });
      expect(getBuffer('c1')!.messages[0]).toMatchObject({ _status: 'failed', _errorMessage: 'Could not reach Velmor. Check your connection.' });
    }
  });

  it('fails a send refused for a timeout and reads the timeout again', async () => {
    const backEnd = sendBackEnd([() => json({ message: 'You are timed out', type: 'user_forbidden_timed_out' }, 403)]);
    const result = await send('c1', 'hello');
    expect(result).toMatchObject({ success: false, type: 'user_forbidden_timed_out' });
    await vi.advanceTimersByTimeAsync(0);
    expect(backEnd.sends()).toHaveLength(1);
    const requests = vi.mocked(fetch).mock.calls.map(([url]) => String(url));
    expect(requests.some((url) => url.endsWith('/api/servers/s1/members/u1/timeout'))).toBe(true);
  });

  it('parks a send that fails while offline and sends it when the browser is back online', async () => {
    const backEnd = sendBackEnd([
      () => {
        window.dispatchEvent(new Event('offline'));
        throw new TypeError('Failed to fetch');
      },
    ]);
    const result = send('c1', 'hello');
    await vi.advanceTimersByTimeAsync(5000);
    expect(getQueueStats()).toEqual({ queued: 1, active: 0, retrying: 0 });
    window.dispatchEvent(new Event('online'));
    expect(await result).toMatchObject({ success: true });
    expect(backEnd.sends()).toHaveLength(2);
  });

  it('cancels the waiting and retrying sends of one conversation only; sign-out ends the rest', async () => {
    readyChannel('c2');
    const hold: Answer = () => new Promise(() => {});
    sendBackEnd([unavailable, hold, hold, hold, hold, hold]);
    const retrying = send('c1', 'a');
    await vi.advanceTimersByTimeAsync(0);
    const busy = Array.from({ length: 5 }, () => send('c2', 'busy'));
    const waitingC1 = send('c1', 'b');
    const waitingC2 = send('c2', 'c');
    await vi.advanceTimersByTimeAsync(0);
    expect(getQueueStats()).toEqual({ queued: 2, active: 5, retrying: 1 });

    cancelPendingSends('c1');
    expect(await retrying).toEqual({ success: false, error: 'Cancelled' });
    expect(await waitingC1).toEqual({ success: false, error: 'Cancelled' });
    expect(getQueueStats()).toEqual({ queued: 1, active: 5, retrying: 0 });

    resetQueue();
    expect(await waitingC2).toEqual({ success: false, error: 'Logged out' });
    expect(await Promise.all(busy)).toEqual(Array(5).fill({ success: false, error: 'Logged out' }));
  });
});

describe('sending', () => {
  it('refuses a conversation without a buffer and inserts nothing', async () => {
    sendBackEnd();
    expect(await send('nowhere', 'hi')).toEqual({ success: false, error: 'Buffer not found' });
    expect(getBuffer('nowhere')).toBeNull();
  });

  it('shows a placeholder per uploaded file until the real message replaces the copy', async () => {
    const release: (() => void)[] = [];
    sendBackEnd([(request, n) => new Promise((resolve) => release.push(() => resolve(json(stored(request.body as Record<string, unknown>, n)))))]);
    const result = sendMessage({ channelId: 'c1', serverId: 's1', content: '' }, ['https://files.test/a.png', 'f2']);
    await vi.advanceTimersByTimeAsync(0);
    const [copy] = getBuffer('c1')!.messages;
    expect(copy.attachments).toMatchObject([
      { fileId: 'https://files.test/a.png', filename: 'Attachment 1', isPlaceholder: true, url: null },
      { fileId: 'f2', filename: 'Attachment 2', isPlaceholder: true, url: null },
    ]);
    expect(copy).toMatchObject({ _optimistic: true, senderName: 'u1', _originalAttachmentUrls: ['https://files.test/a.png', 'f2'] });
    release[0]();
    await result;
    expect(getBuffer('c1')!.messages.map((message) => message.id)).toEqual(['m1']);
  });

  it('sends a failed copy again under its nonce, or removes it', async () => {
    const backEnd = sendBackEnd([networkError, networkError, networkError, networkError, networkError, networkError, networkError, networkError]);
    const first = send('c1', 'one');
    const second = send('c1', 'two');
    await vi.advanceTimersByTimeAsync(5000);
    expect((await first).success).toBe(false);
    expect((await second).success).toBe(false);
    const [failedOne, failedTwo] = getBuffer('c1')!.messages;
    expect(failedOne._status).toBe('failed');

    const resend = await retryMessage(failedOne._tempId!);
    expect(resend).toMatchObject({ success: true });
    expect((backEnd.sends().at(-1)!.body as { nonce: string }).nonce).toBe(failedOne._tempId);
    cancelOptimisticMessage(failedTwo._tempId!);
    expect(getBuffer('c1')!.messages.map((message) => [message.content, message._optimistic ?? false])).toEqual([['one', false]]);
    expect(await retryMessage('temp_missing')).toEqual({ success: false, error: 'Message not found' });
  });
});
