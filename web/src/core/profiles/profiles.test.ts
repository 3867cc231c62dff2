import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authState } from '../auth/authState.ts';
import { installFetch, json, signInAs } from '../testing/fakes.ts';
import { clearProfileCache, fetchUserProfile, getCachedProfile, PROFILE_TTL_MS } from './profileCache.ts';
import { saveUserNote, userNoteState } from './notes.ts';
import { fetchSaved, savedMessagesState, resetSavedMessages } from './savedMessages.ts';
import { formatTimeoutRemaining, memberTimeoutState, resetTimeouts, setMyTimeout } from './timeouts.ts';
import { handleSessionRevoked } from './userProcessor.ts';

beforeEach(async () => {
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  clearProfileCache();
  localStorage.clear();
  await signInAs('me');
});
afterEach(() => vi.useRealTimers());

describe('the profile cache', () => {
  it('shares one request between callers, answers from the cache for 60 s, then asks again', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
    await signInAs('me');
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const requests = installFetch(async () => {
      await gate;
      return json({ success: true, user: { id: 'u2', name: 'Two', createdAt: '2020-01-01' } });
    });
    const both = Promise.all([fetchUserProfile('u2'), fetchUserProfile('u2')]);
    release();
    const [first, second] = await both;
    expect(first).toBe(second);
    expect(first).toMatchObject({ id: 'u2', name: 'Two', registered: '2020-01-01' });
    await fetchUserProfile('u2');
    expect(requests).toHaveLength(1);
    vi.advanceTimersByTime(PROFILE_TTL_MS);
    expect(getCachedProfile('u2')).toBeNull();
    await fetchUserProfile('u2');
    expect(requests).toHaveLength(2);
  });

  it('keeps a server view apart, with the member\'s nickname; a failure caches nothing', async () => {
    const requests = installFetch((request) =>
      request.url.includes('serverId=s1')
        ? json({ success: true, user: { id: 'u2', name: 'Two' }, serverMember: { nickname: 'Deuce', serverAvatar: '', isOwner: false } })
        : json({ message: 'Nope' }, 500),
    );
    expect(await fetchUserProfile('u2', 's1')).toMatchObject({ name: 'Two', nickname: 'Deuce', isOwner: false });
    expect(await fetchUserProfile('u2', 's1')).not.toHaveProperty('serverAvatar');
    await expect(fetchUserProfile('u2')).rejects.toMatchObject({ status: 500 });
    expect(getCachedProfile('u2')).toBeNull();
    expect(requests.map((request) => new URL(request.url).search)).toEqual(['?userId=u2&serverId=s1', '?userId=u2']);
  });
});

describe('notes, saved messages and timeouts', () => {
  it('an empty note is sent as null and removed', async () => {
    userNoteState.notes = { u2: 'old' };
    const requests = installFetch(() => json({ success: true, note: null }));
    await saveUserNote('u2', '   ');
    expect(requests[0]).toMatchObject({ method: 'PUT', body: { note: null } });
    expect(userNoteState.notes).toEqual({});
  });

  it('pages saved messages by their cursor and keeps each message once', async () => {
    resetSavedMessages();
    const pages = [
      { success: true, savedMessages: [{ messageId: 'a' }, { messageId: 'b' }], hasMore: true, nextCursor: 'c1' },
      { success: true, savedMessages: [{ messageId: 'b' }, { messageId: 'c' }], hasMore: false, nextCursor: '' },
    ];
    const requests = installFetch(() => json(pages.shift()));
    await fetchSaved(true);
    await fetchSaved();
    await fetchSaved();
    expect(requests.map((request) => new URL(request.url).search)).toEqual(['?limit=50', '?limit=50&before=c1']);
    expect(savedMessagesState.savedMessages.map((row) => row.messageId)).toEqual(['a', 'b', 'c']);
    expect(savedMessagesState.hasMore).toBe(false);
  });

  it('keeps only running timeouts', () => {
    resetTimeouts();
    setMyTimeout('s1', new Date(Date.now() + 60_000).toISOString());
    setMyTimeout('s2', Date.now() + 60_000);
    expect(Object.keys(memberTimeoutState.mine)).toEqual(['s1', 's2']);
    setMyTimeout('s1', new Date(Date.now() - 1000).toISOString());
    setMyTimeout('s2', '');
    expect(memberTimeoutState.mine).toEqual({});
  });

  it.each([
    [86_400, '1d'],
    [90_000, '1d 1h'],
    [3605, '1:00:05'],
    [59, '0:59'],
    [61, '1:01'],
  ])('formats %i s as %s', (seconds, text) => {
    expect(formatTimeoutRemaining(seconds)).toBe(text);
  });
});

describe('a revoked session', () => {
  it.each([
    ['another session', { sessionId: 'other', reason: 'logout' }, true],
    ['no session named', { reason: 'logout' }, true],
    ['this session', { sessionId: 'mine', reason: 'removed' }, false],
  ])('naming %s', async (_case, payload, stillSignedIn) => {
    localStorage.setItem('velmor_session_id', 'mine');
    handleSessionRevoked(payload);
    expect(authState.isAuthenticated).toBe(stillSignedIn);
  });
});
