import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import {
  activityElapsed,
  activityOf,
  currentActivity,
  effectOpacity,
  primaryTagOf,
  ProfileEffect,
  recentActivitiesOf,
  safeUrl,
  SocialLinkList,
  socialLinksOf,
} from './profileDetails.tsx';

activateBaseLocale();
afterEach(cleanup);

const MIN = 60_000;

describe('activity', () => {
  it('reads the activity fields, with the kind by name or number and the icon only for safe ids', () => {
    expect(activityOf({ activityName: 'Chess', activityType: 'listening', activityStartedAt: '2024-01-01T00:00:00Z', activityDetails: 'Rapid', activityState: ' ' })).toMatchObject({
      kind: 'listening',
      name: 'Chess',
      details: 'Rapid',
      state: null,
      startedAt: Date.parse('2024-01-01T00:00:00Z'),
      iconUrl: null,
    });
    expect(activityOf({ activityName: 'Chess', activityType: 3 })?.kind).toBe('watching');
    expect(activityOf({ activityName: 'Chess', activityType: 'dancing' })?.kind).toBe('playing');
    expect(activityOf({ activityName: 'Chess', activityAppId: 'a1', activityIconHash: 'h1' })?.iconUrl).toMatch(/\/api\/game-icon\/a1\/h1$/);
    expect(activityOf({ activityName: 'Chess', activityAppId: '../x', activityIconHash: 'h1' })?.iconUrl).toBeNull();
    expect(activityOf({ activityName: null })).toBeNull();
    // The presence's activity wins over the profile's.
    expect(currentActivity({ activityName: 'Go' }, { activityName: 'Chess' })?.name).toBe('Go');
    expect(currentActivity({ activityName: null }, { activityName: 'Chess' })?.name).toBe('Chess');
  });

  it.each<[string, number | null, string | null]>([
    ['no start', null, null],
    ['under a minute', 59_000, 'Just started'],
    ['minutes', 5 * MIN, 'for 5m'],
    ['whole hours', 120 * MIN, 'for 2h'],
    ['hours and minutes', 125 * MIN, 'for 2h 5m'],
  ])('elapsed: %s', (_, ago, shown) => {
    const now = 10_000_000_000;
    expect(activityElapsed(ago === null ? null : now - ago, now)).toBe(shown);
  });

  it('lists at most four recent activities, newest first, with their durations', () => {
    const at = (minutes: number) => new Date(Date.UTC(2024, 0, 1, 12, minutes)).toISOString();
    const rows = recentActivitiesOf([
      { name: 'Old', startedAt: at(0), endedAt: at(30) },
      { name: 'Short', duration: 20 },
      { nothing: true },
      { name: 'Newest', type: 'watching', startedAt: at(40), endedAt: at(50) },
      { name: 'Long', duration: 2 * 3600 + 5 * 60 },
      { name: 'Hour', duration: 3600 },
    ]);
    expect(rows.map((row) => [row.name, row.kind, row.duration])).toEqual([
      ['Newest', 'watching', '10m'],
      ['Old', 'playing', '30m'],
      ['Short', 'playing', '< 1m'],
      ['Long', 'playing', '2h 5m'],
    ]);
    expect(recentActivitiesOf('nope')).toEqual([]);
  });
});

describe('links, effect and tag from other users', () => {
  it.each<[string, unknown, string | null]>([
    ['https', 'https://example.test/a', 'https://example.test/a'],
    ['http', 'http://example.test/', 'http://example.test/'],
    ['a path here', '/uploads/e.gif', '/uploads/e.gif'],
    ['a protocol-relative address', '//evil.test/x', null],
    ['javascript', 'javascript:alert(1)', null],
    ['data', 'data:image/gif;base64,AAAA', null],
    ['not text', 42, null],
  ])('safe address: %s', (_, value, safe) => {
    expect(safeUrl(value)).toBe(safe);
  });

  it('keeps http(s) links only, labelled by display name, platform, else host', () => {
    const links = socialLinksOf([
      { platform: 'github', url: 'https://code.example.test/ada' },
      { platform: 'custom', url: 'https://ada.example.test/', displayName: 'My site', verified: true },
      { platform: 'custom', url: 'https://blog.example.test/' },
      { platform: 'steam', url: 'javascript:alert(1)' },
      { platform: 'steam', url: '/relative' },
    ]);
    expect(links.map((link) => [link.label, link.url, link.verified])).toEqual([
      ['GitHub', 'https://code.example.test/ada', false],
      ['My site', 'https://ada.example.test/', true],
      ['blog.example.test', 'https://blog.example.test/', false],
    ]);
    const view = render(
      <I18nProvider i18n={i18n}>
        <SocialLinkList links={links} />
      </I18nProvider>,
    );
    const anchors = [...view.container.querySelectorAll('a')];
    expect(anchors.map((a) => [a.getAttribute('href'), a.getAttribute('rel'), a.getAttribute('target')])).toEqual(
      links.map((link) => [link.url, 'noopener noreferrer nofollow', '_blank']),
    );
  });

  it.each<[unknown, number]>([
    [undefined, 0.5],
    [30, 0.3],
    [1, 0.01],
    [250, 1],
    [-1, 0],
  ])('effect opacity %s is %s', (value, opacity) => {
    expect(effectOpacity(value)).toBe(opacity);
  });

  it('draws the effect only from a safe address', () => {
    const { container, rerender } = render(<ProfileEffect url="https://cdn.example.test/e.gif" opacity={undefined} />);
    expect(container.querySelector('img')?.style.opacity).toBe('0.5');
    rerender(<ProfileEffect url="javascript:alert(1)" opacity={100} />);
    expect(container.querySelector('img')).toBeNull();
  });

  it.each<[string, unknown, ReturnType<typeof primaryTagOf>]>([
    ['a full tag', { name: 'CREW', color: '#3a7', emoji: '⚓' }, { name: 'CREW', color: '#3a7', emoji: '⚓' }],
    ['a colour that is no hex colour', { name: 'CREW', color: 'red;background:url(x)' }, { name: 'CREW', color: null, emoji: null }],
    ['a blank name', { name: '  ' }, null],
    ['nothing', null, null],
  ])('primary tag: %s', (_, value, tag) => {
    expect(primaryTagOf(value)).toEqual(tag);
  });
});
