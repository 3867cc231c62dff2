import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const NOW = new Date('2024-05-01T12:00:00Z').getTime();

/** Loads the module as a page load does (the check runs when it loads). */
async function pageLoad() {
  vi.resetModules();
  return import('./cacheManager.ts');
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.useFakeTimers({ now: NOW });
});

afterEach(() => vi.useRealTimers());

describe('the new-session check', () => {
  it('counts a tab without a tracker as new, and drops the older cache but not the activity time', async () => {
    localStorage.setItem('kolvan-message-cache', '{}');
    localStorage.setItem('kolvan-drafts', 'x');
    localStorage.setItem('velmor_keep', 'y');
    localStorage.setItem('kolvan-last-activity', String(NOW - 1000));
    const cache = await pageLoad();
    expect(cache.isNewSession()).toBe(true);
    expect(localStorage.getItem('kolvan-message-cache')).toBeNull();
    expect(localStorage.getItem('kolvan-drafts')).toBeNull();
    expect(localStorage.getItem('velmor_keep')).toBe('y');
    expect(sessionStorage.getItem('kolvan-session-tracker')).toBe(cache.getSessionId());
  });

  it.each([
    ['one minute', 60_000, false],
    ['three minutes', 180_000, true],
  ])('after %s away, a reload is new: %s', async (_name, away, expected) => {
    await pageLoad();
    vi.setSystemTime(NOW + away);
    const cache = await pageLoad();
    const result = cache.initializeCacheManagement();
    expect(result.isNewSession).toBe(expected);
    result.cleanup();
  });

  it('records activity on input at most once in ten seconds, and the trailing one at the window end', async () => {
    const cache = await pageLoad();
    const { cleanup } = cache.initializeCacheManagement();
    const last = () => Number(localStorage.getItem('kolvan-last-activity'));
    vi.setSystemTime(NOW + 20_000);
    window.dispatchEvent(new Event('click'));
    expect(last()).toBe(NOW + 20_000);
    vi.setSystemTime(NOW + 22_000);
    window.dispatchEvent(new Event('mousemove'));
    expect(last()).toBe(NOW + 20_000);
    vi.advanceTimersByTime(8_000);
    expect(last()).toBe(NOW + 30_000);
    cleanup();
  });
});
