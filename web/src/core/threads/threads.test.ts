import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ThreadPost } from '../records/index.ts';
import { installFetch, json, signInAs } from '../testing/fakes.ts';
import * as actions from './actions.ts';
import { handleCategoriesReorder, handleCategoryDelete, handleThreadPostUpsert } from './processor.ts';
import { isPostableTitle, postRights, relativeTimeOf, threadCategoryHue } from './rules.ts';
import { appendPostMessage, listingOf, messageListOf, resetThreadState, setThreadCategories, threadState } from './state.ts';

const post = (id: string, fields: Partial<ThreadPost> = {}): ThreadPost => ({
  id,
  channelId: 'c1',
  serverId: 's1',
  title: id,
  createdAt: `2026-01-0${id.slice(-1)}T00:00:00.000Z`,
  lastActivityAt: `2026-01-0${id.slice(-1)}T00:00:00.000Z`,
  ...fields,
});

const ids = (list: readonly ThreadPost[]) => list.map((p) => p.id);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A listing filled through the REST path, as the views fill it. */
async function listed(posts: ThreadPost[], pinned: ThreadPost[] = [], state: '' | 'open' | 'closed' = '') {
  installFetch(() => json({ posts, pinned, nextCursor: null, total: posts.length + pinned.length }));
  await actions.fetchThreadPosts('s1', 'c1', { reset: true, state });
}

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  resetThreadState();
  localStorage.clear();
  await signInAs('me');
});

describe('post listing', () => {
  it('drops a post closed by an event from an "open" listing and refetches when it reopens', async () => {
    await listed([post('p1'), post('p2')], [], 'open');
    handleThreadPostUpsert({ post: { ...post('p2'), isClosed: true } });
    expect(ids(listingOf('c1').posts)).toEqual(['p1']);
    expect(listingOf('c1').total).toBe(1);

    const requests = installFetch(() => json({ posts: [post('p1'), post('p2')], pinned: [], nextCursor: null, total: 2 }));
    handleThreadPostUpsert({ ...post('p2'), isClosed: false });
    await settle();
    expect(requests).toHaveLength(1);
    expect(requests[0]!.url).toContain('state=open');
    expect(ids(listingOf('c1').posts)).toEqual(['p1', 'p2']);
  });

  it('refetches for an unknown post from an event, but prepends one this client created', async () => {
    await listed([post('p1')]);
    const requests = installFetch(() => json({ posts: [post('p3'), post('p1')], pinned: [], nextCursor: null, total: 2 }));
    handleThreadPostUpsert({ post: post('p3') });
    await settle();
    expect(requests.map((r) => r.method)).toEqual(['GET']);

    resetThreadState();
    await listed([post('p1')]);
    installFetch(() => json({ post: post('p5'), rootMessage: { id: 'm1', content: 'hi' } }));
    await actions.createThreadPost('s1', 'c1', { title: 'p5' });
    expect(ids(listingOf('c1').posts)).toEqual(['p5', 'p1']);
    expect(listingOf('c1').total).toBe(2);
    expect(threadState.postMessages.p5!.messages.map((m) => m.id)).toEqual(['m1']);
  });

  it('moves a pinned post into the pinned list after the refetch', async () => {
    await listed([post('p1'), post('p2')]);
    installFetch((r) => (r.method === 'POST' ? json({ isPinned: true }) : json({ posts: [post('p1')], pinned: [{ ...post('p2'), isPinned: true }], nextCursor: null, total: 2 })));
    await actions.togglePostPin('s1', 'c1', 'p2');
    expect(ids(listingOf('c1').pinned)).toEqual(['p2']);
    expect(ids(listingOf('c1').posts)).toEqual(['p1']);
  });

  it('sorts by the listing sort as text with the id breaking ties', async () => {
    await listed([post('p1')]);
    const same = '2026-02-01T00:00:00.000Z';
    installFetch(() => json({ post: post('p4', { lastActivityAt: same }) }));
    await actions.createThreadPost('s1', 'c1', { title: 'x' });
    installFetch(() => json({ post: post('p7', { lastActivityAt: same }) }));
    await actions.createThreadPost('s1', 'c1', { title: 'y' });
    expect(ids(listingOf('c1').posts)).toEqual(['p7', 'p4', 'p1']);
  });

  it('fills the defaults of the create body and the list query', async () => {
    const requests = installFetch((r) => (r.method === 'POST' ? json({ post: post('p1') }) : json({})));
    await actions.fetchThreadPosts('s1', 'c1', { categoryId: 'k1' });
    await actions.createThreadPost('s1', 'c1', { title: 'Hello' });
    expect(requests[0]!.url).toMatch(/\/api\/threads\/s1\/c1\/posts\?sort=activity&category=k1$/);
    expect(requests[1]!.body).toEqual({ title: 'Hello', content: '', categoryId: '', attachmentIds: [], mentions: [], nonce: '' });
    expect(listingOf('c1')).toMatchObject({ hasMore: false, error: null, total: 1 });
  });

  it('sets the error text and stops paging when loading fails', async () => {
    installFetch(() => json({ message: 'down' }, 500));
    await actions.fetchThreadPosts('s1', 'c1', { reset: true });
    expect(listingOf('c1')).toMatchObject({ error: 'Could not load posts', hasMore: false, loading: false });
  });
});

describe('messages of a post', () => {
  it.each([
    ['at the live end, from someone else', false, false, true],
    ['with older replies unloaded, from someone else', true, false, false],
    ['with older replies unloaded, the user’s own', true, true, true],
  ])('a reply %s: appended %s', (_name, hasMore, own, appended) => {
    messageListOf('p1').hasMore = hasMore as boolean;
    appendPostMessage('p1', { id: 'm9', content: 'hi' } as never, { own: own as boolean });
    expect(threadState.postMessages.p1!.messages.some((m) => m.id === 'm9')).toBe(appended);
  });

  it('rolls a failed follow back and rethrows', async () => {
    await listed([post('p1', { isFollowing: false })]);
    installFetch(() => json({ message: 'no' }, 500));
    await expect(actions.setPostFollow('s1', 'c1', 'p1', true)).rejects.toThrow();
    expect(threadState.postDetail.p1!.isFollowing).toBe(false);
  });
});

describe('categories', () => {
  const cats = ['a', 'b', 'c', 'd'].map((id, position) => ({ id, name: id, position, serverId: 's1' }));

  it('puts the categories a reorder names first and the others after them', () => {
    setThreadCategories('s1', cats);
    handleCategoriesReorder({ serverId: 's1', categoryOrder: ['d', 'b', 'zz'] });
    expect(threadState.categories.s1!.map((c) => [c.id, c.position])).toEqual([['d', 0], ['b', 1], ['a', 2], ['c', 3]]);
  });

  it('unfiles the posts of a deleted category', async () => {
    setThreadCategories('s1', cats);
    await listed([post('p1', { categoryId: 'b' }), post('p2', { categoryId: 'c' })]);
    handleCategoryDelete({ categoryId: 'b', serverId: 's1' });
    expect(threadState.postDetail.p1!.categoryId).toBe('');
    expect(threadState.postDetail.p2!.categoryId).toBe('c');
    expect(listingOf('c1').posts.find((p) => p.id === 'p1')!.categoryId).toBe('');
    expect(threadState.categories.s1!.map((c) => c.id)).toEqual(['a', 'c', 'd']);
  });
});

describe('forum rules', () => {
  it.each([
    ['', 53],
    ['a', 45],
    ['bugs', 253],
    ['😀', 36],
  ])('category %j has hue %i', (id, hue) => {
    expect(threadCategoryHue(id)).toBe(hue);
  });

  it.each([
    // [who, closed, closedBy, moderator, canManage, canClose, canReopen]
    ['the author of an open post', false, null, false, true, true, false],
    ['another member on an open post', false, null, false, false, false, false],
    ['a moderator on an open post', false, null, true, true, true, false],
    ['the author of a post they closed', true, 'author', false, true, false, true],
    ['the author of a post a moderator closed', true, 'mod', false, true, false, false],
    ['a moderator on a post the author closed', true, 'author', true, true, false, true],
  ] as const)('%s', (who, closed, closedBy, moderator, canManage, canClose, canReopen) => {
    const userId = who.startsWith('the author') ? 'author' : moderator ? 'mod' : 'other';
    expect(postRights({ authorId: 'author', isClosed: closed, closedBy }, userId, moderator)).toMatchObject({ canManage, canClose, canReopen });
  });

  it.each([
    [59, 'now'],
    [60, 'minutes:1'],
    [59 * 60, 'minutes:59'],
    [23 * 3600, 'hours:23'],
    [6 * 86400, 'days:6'],
    [7 * 86400, 'date'],
    [-30, 'now'],
  ])('a time %i s ago reads as %s', (age, expected) => {
    const now = Date.parse('2026-03-10T12:00:00.000Z');
    const r = relativeTimeOf(new Date(now - age * 1000).toISOString(), now);
    expect('count' in r ? `${r.unit}:${r.count}` : r.unit).toBe(expected);
  });

  it('gives nothing for a missing or invalid time', () => {
    expect(relativeTimeOf('not a time')).toEqual({ unit: 'none' });
    expect(relativeTimeOf(null)).toEqual({ unit: 'none' });
  });

  it.each([
    ['100 characters', 'x'.repeat(100), true],
    ['101 characters', 'x'.repeat(101), false],
    ['100 characters and trailing spaces', `${'x'.repeat(100)}   `, true],
    ['only spaces', '   ', false],
  ])('a title of %s is postable: %s', (_name, title, ok) => {
    expect(isPostableTitle(title)).toBe(ok);
  });
});
