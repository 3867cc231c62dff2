import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { handleDmTypingStart, handleTypingStart, handleTypingStop } from './typingProcessor.ts';
import { getTypingUsers, resetTyping, subscribeTyping, TYPING_TTL_MS } from './typingStore.ts';

const context = { userId: 'me' };
const start = (userId: string, extra: Record<string, unknown> = {}) =>
  handleTypingStart({ channelId: 'c1', userId, userName: userId, displayName: `${userId} shown`, ...extra }, context);

beforeEach(() => {
  vi.useFakeTimers();
  resetTyping();
});
afterEach(() => vi.useRealTimers());

describe('typing', () => {
  it('keeps a typist who starts again every 3 s, and drops them 8 s after the last start', () => {
    const changes: string[] = [];
    const stop = subscribeTyping((key, users) => changes.push(`${key}:${[...users.keys()].join(',')}`), 'c1');
    start('u2');
    for (let i = 0; i < 4; i += 1) {
      vi.advanceTimersByTime(3000);
      start('u2');
    }
    expect(getTypingUsers('c1').get('u2')).toMatchObject({ userName: 'u2 shown', displayName: 'u2 shown' });
    vi.advanceTimersByTime(TYPING_TTL_MS - 1);
    expect(getTypingUsers('c1').has('u2')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(getTypingUsers('c1').size).toBe(0);
    // Refreshes of an unchanged typist tell nobody; the arrival and the expiry do.
    expect(changes).toEqual(['c1:u2', 'c1:']);
    stop();
  });

  it('keys posts and conversations apart, ignores my own notices, and removes on stop', () => {
    const all: string[] = [];
    subscribeTyping((key) => all.push(key));
    start('me');
    start('u2', { threadPostId: 'p1' });
    handleDmTypingStart({ userId: 'u3', userName: 'u3', avatarUrl: '/a.png' }, context);
    expect(getTypingUsers('c1').size).toBe(0);
    expect([...getTypingUsers('c1', 'p1').keys()]).toEqual(['u2']);
    expect(getTypingUsers('u3').get('u3')).toMatchObject({ userName: 'u3', userAvatar: '/a.png' });
    const before = getTypingUsers('c1', 'p1');
    handleTypingStop({ channelId: 'c1', threadPostId: 'p1', userId: 'u2' }, context);
    expect(getTypingUsers('c1', 'p1')).not.toBe(before);
    expect(getTypingUsers('c1', 'p1').size).toBe(0);
    expect(all).toEqual(['c1:p1', 'u3', 'c1:p1']);
  });
});
