import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { installFetch, json, signInAs } from '../testing/fakes.ts';
import {
  getEffectiveNotificationLevel,
  isChannelMuted,
  muteChannel,
  muteServer,
  notificationState,
  resetNotificationState,
  setUserPrefsFromBulk,
  type NotificationState,
} from './preferences.ts';

beforeEach(async () => {
  activateBaseLocale();
  resetNotificationState();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  await signInAs('u1');
});
afterEach(() => vi.useRealTimers());

const HOUR = 3_600_000;
const future = (ms = HOUR) => new Date(Date.now() + ms).toISOString();
const past = () => new Date(Date.now() - HOUR).toISOString();

describe('the effective notification level', () => {
  const cases: [string, Partial<NotificationState>, string][] = [
    ['nothing set, a small server', {}, 'all'],
    ['nothing set, more than 250 members', { serverMemberCounts: { s1: 251 } }, 'mentions'],
    ['exactly 250 members', { serverMemberCounts: { s1: 250 } }, 'all'],
    ['the server default "all" on a large server', { adminDefaults: { s1: { defaultLevel: 'all' } }, serverMemberCounts: { s1: 900 } }, 'mentions'],
    ['the server default "nothing" on a large server', { adminDefaults: { s1: { defaultLevel: 'nothing' } }, serverMemberCounts: { s1: 900 } }, 'nothing'],
    ['the server default on a small server', { adminDefaults: { s1: { defaultLevel: 'mentions' } } }, 'mentions'],
    ['the server level over the default', { serverPreferences: { s1: 'all' }, adminDefaults: { s1: { defaultLevel: 'nothing' } }, serverMemberCounts: { s1: 900 } }, 'all'],
    ['channel "inherit" under a server on mentions', { channelPreferences: { c1: 'inherit' }, serverPreferences: { s1: 'mentions' } }, 'mentions'],
    ['the channel level over the server', { channelPreferences: { c1: 'nothing' }, serverPreferences: { s1: 'all' } }, 'nothing'],
    ['the global mute over everything', { preferences: { globalMuted: true, mobilePush: true, suppressEveryone: false, suppressRoles: false }, channelPreferences: { c1: 'all' } }, 'nothing'],
    ['a running channel mute', { channelMuteExpiry: { c1: future() }, channelPreferences: { c1: 'all' } }, 'nothing'],
    ['a running server mute', { serverMuteExpiry: { s1: future() }, channelPreferences: { c1: 'all' } }, 'nothing'],
    ['an ended mute', { channelMuteExpiry: { c1: past() }, serverMuteExpiry: { s1: past() } }, 'all'],
    // A far-off end written with another offset still counts by its time, not by its text.
    ['a mute ending in a later year, written with an offset', { channelMuteExpiry: { c1: '9999-12-31T00:00:00+05:00' } }, 'nothing'],
  ];
  it.each(cases)('%s', (_case, state, expected) => {
    Object.assign(notificationState, state);
    expect(getEffectiveNotificationLevel('c1', 's1')).toBe(expected);
  });
});

describe('mutes', () => {
  it('show at once, then take the end the back end answers', async () => {
    let release!: () => void;
    const answered = new Promise<void>((resolve) => (release = resolve));
    const requests = installFetch(async () => {
      await answered;
      return json({ success: true, muted: true, mutedUntil: '2031-01-01T00:00:00.000Z' });
    });
    const pending = muteChannel('c1', '1h');
    expect(isChannelMuted('c1')).toBe(true);
    release();
    await expect(pending).resolves.toEqual({ success: true, mutedUntil: '2031-01-01T00:00:00.000Z' });
    expect(notificationState.channelMuteExpiry.c1).toBe('2031-01-01T00:00:00.000Z');
    expect(requests[0]).toMatchObject({ method: 'PUT', body: { duration: '1h' } });
    expect(requests[0].url).toMatch(/\/api\/notifications\/channel\/c1\/mute$/);
  });

  it('end by themselves: a mute is running only until its end', async () => {
    vi.useFakeTimers({ now: new Date('2030-01-01T00:00:00Z'), toFake: ['Date'] });
    await signInAs('u1');
    installFetch(() => json({ success: true, mutedUntil: '2030-01-01T00:15:00.000Z' }));
    await muteServer('s1', '15m');
    expect(getEffectiveNotificationLevel('c1', 's1')).toBe('nothing');
    vi.setSystemTime(new Date('2030-01-01T00:15:01Z'));
    expect(getEffectiveNotificationLevel('c1', 's1')).toBe('all');
  });

  it('put the previous end back when refused, and unmute at once', async () => {
    setUserPrefsFromBulk({ serverMutes: { s1: '2031-05-05T00:00:00.000Z' } });
    installFetch(() => json({ message: 'No' }, 500));
    expect(await muteServer('s1', 'unmute')).toEqual({ success: false, error: 'No' });
    expect(notificationState.serverMuteExpiry.s1).toBe('2031-05-05T00:00:00.000Z');
    installFetch(() => json({ success: true, muted: false, mutedUntil: null }));
    const unmuting = muteServer('s1', 'unmute');
    expect(notificationState.serverMuteExpiry.s1).toBeNull();
    await unmuting;
    expect(notificationState.serverMuteExpiry.s1).toBeNull();
  });
});
