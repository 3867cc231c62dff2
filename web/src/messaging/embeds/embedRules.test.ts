import { describe, expect, it } from 'vitest';
import { cardKind, fitSize, inviteCodesIn, isEmbeddableVideo, mediaSources, playInviteStatus, safeHttpUrl, withAutoplay, elapsedParts } from './embedRules.ts';

describe('card rules', () => {
  it.each([
    ['https://example.test/a?b=1', 'https://example.test/a?b=1'],
    ['http://example.test/', 'http://example.test/'],
    ['javascript:alert(1)', null],
    ['data:text/html,<b>x</b>', null],
    ['/relative/path', null],
    ['', null],
    [42, null],
  ])('safeHttpUrl(%j) is %j', (input, expected) => {
    expect(safeHttpUrl(input)).toBe(expected);
  });

  it('loads media from the proxy first and drops unsafe sources', () => {
    expect(mediaSources({ proxy_url: 'https://proxy.test/p.png', url: 'https://origin.test/p.png' })).toEqual(['https://proxy.test/p.png', 'https://origin.test/p.png']);
    expect(mediaSources({ proxy_url: 'javascript:x', url: 'https://origin.test/p.png' })).toEqual(['https://origin.test/p.png']);
    expect(mediaSources(null)).toEqual([]);
  });

  it.each([
    [2000, 1000, 432, 300, { width: 432, height: 216 }],
    [300, 2000, 432, 300, { width: 45, height: 300 }],
    [100, 50, 432, 300, { width: 100, height: 50 }],
    [undefined, 50, 432, 300, null],
  ])('fits %s × %s into %s × %s', (w, h, maxW, maxH, expected) => {
    expect(fitSize(w, h, maxW, maxH)).toEqual(expected);
  });

  it.each([
    ['https://www.youtube.com/embed/abc', 'https://www.youtube.com/embed/abc?autoplay=1'],
    ['https://www.youtube.com/embed/abc?start=3', 'https://www.youtube.com/embed/abc?start=3&autoplay=1'],
    ['https://player.vimeo.com/video/1#t=2', 'https://player.vimeo.com/video/1?autoplay=1#t=2'],
  ])('autoplay on %s', (url, expected) => {
    expect(withAutoplay(url)).toBe(expected);
  });

  it('matches video hosts on the parsed host and path, not a substring', () => {
    expect(isEmbeddableVideo('https://www.youtube.com/embed/abc')).toBe(true);
    expect(isEmbeddableVideo('https://player.twitch.tv/?channel=x')).toBe(true);
    expect(isEmbeddableVideo('https://clips.twitch.tv/embed?clip=x')).toBe(true);
    expect(isEmbeddableVideo('https://evil.test/www.youtube.com/embed/abc')).toBe(false);
    expect(isEmbeddableVideo('https://youtube.com.evil.test/embed/abc')).toBe(false);
    expect(isEmbeddableVideo('https://www.youtube.com/watch?v=abc')).toBe(false);
  });

  it('renders unknown types as rich cards and articles as link cards', () => {
    expect(cardKind({ type: 'unknown' })).toBe('rich');
    expect(cardKind({})).toBe('rich');
    expect(cardKind({ type: 'article' })).toBe('link');
    expect(cardKind({ type: 'play_invite' })).toBe('play_invite');
  });

  it('finds each invite code of the app once', () => {
    const text = 'join http://127.0.0.1:4500/invite/abc and http://127.0.0.1:4500/invite/abc or http://other.test/invite/zzz http://127.0.0.1:4500/invite/def/';
    expect(inviteCodesIn(text, 'http://127.0.0.1:4500')).toEqual(['abc', 'def']);
  });
});

describe('play invite status', () => {
  const now = Date.parse('2024-05-01T12:00:00Z');
  const hoursAgo = (h: number) => new Date(now - h * 3_600_000).toISOString();
  it.each([
    ['13 hours old, still playing', { timestamp: hoursAgo(13), appId: '7' }, { activityName: 'Chess', activityAppId: '7' }, false],
    ['another game now', { timestamp: hoursAgo(1), appId: '7' }, { activityName: 'Go', activityAppId: '8' }, false],
    ['no activity name', { timestamp: hoursAgo(1), appId: '7' }, { activityName: null, activityAppId: '7' }, false],
    ['no activity data', { timestamp: hoursAgo(1), appId: '7' }, {}, true],
    ['no presence', { timestamp: hoursAgo(11), appId: '7' }, null, true],
    ['same game', { timestamp: hoursAgo(1), appId: '7' }, { activityName: 'Chess', activityAppId: 7 }, true],
  ])('%s', (_name, embed, presence, live) => {
    expect(playInviteStatus(embed, presence, now).live).toBe(live);
  });

  it('tells the time played', () => {
    expect(elapsedParts(now - 30_000, now)).toEqual({ kind: 'just' });
    expect(elapsedParts(now - 5 * 60_000, now)).toEqual({ kind: 'minutes', mins: 5 });
    expect(elapsedParts(now - 125 * 60_000, now)).toEqual({ kind: 'hours', h: 2, mins: 5 });
  });
});
