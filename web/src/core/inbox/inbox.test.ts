import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFetch, json, signInAs } from '../testing/fakes.ts';
import { fetchInbox, inboxState, markInboxEntryRead, resetInbox } from './inboxStore.ts';
import { handleNotificationCreate } from './notificationProcessor.ts';

const entry = (id: number) => ({ id: `n${id}`, type: 'message_mention', title: 'Mention', isRead: false });

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  resetInbox();
  await signInAs('me');
});
afterEach(() => vi.useRealTimers());

describe('the inbox', () => {
  it('loads nothing before the first page, then pages of 20 by cursor', async () => {
    const requests = installFetch((request) =>
      new URL(request.url).searchParams.has('before')
        ? json({ success: true, notifications: [entry(20), entry(21)], hasMore: false, nextCursor: '' })
        : json({ success: true, notifications: Array.from({ length: 20 }, (_, i) => entry(i)), hasMore: true, nextCursor: 'k20' }),
    );
    await fetchInbox();
    expect(requests).toHaveLength(0);
    await fetchInbox(true);
    await fetchInbox();
    await fetchInbox();
    expect(requests.map((request) => new URL(request.url).search)).toEqual(['?limit=20', '?limit=20&before=k20']);
    expect(inboxState).toMatchObject({ loaded: true, hasMore: false, cursor: '' });
    expect(inboxState.entries).toHaveLength(22);
  });

  it('a new entry raises the count after a short pause and lands in front of the loaded page', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let page = [entry(1)];
    installFetch((request) =>
      request.url.includes('/unread-count') ? json({ success: true, count: 1 }) : json({ success: true, notifications: page, hasMore: false }),
    );
    await fetchInbox(true);
    page = [entry(2), entry(1)];
    handleNotificationCreate({ ...entry(2), inbox: true });
    await vi.advanceTimersByTimeAsync(799);
    expect(inboxState.unreadCount).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(inboxState.unreadCount).toBe(1);
    expect(inboxState.entries.map((item) => item.id)).toEqual(['n2', 'n1']);
  });

  it('reading an entry shows at once; a refusal asks for the count again', async () => {
    inboxState.entries = [entry(1)];
    inboxState.unreadCount = 3;
    const requests = installFetch((request) => (request.method === 'PUT' ? json({ message: 'No' }, 500) : json({ success: true, count: 3 })));
    const reading = markInboxEntryRead('n1');
    expect(inboxState).toMatchObject({ unreadCount: 2, entries: [{ id: 'n1', isRead: true }] });
    await reading;
    await vi.waitFor(() => expect(inboxState.unreadCount).toBe(3));
    expect(new URL(requests[0].url).pathname).toBe('/api/notifications/n1/read');
  });
});
