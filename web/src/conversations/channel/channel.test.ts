// The channel view's rules apart from the page: where the unread divider goes,
// the slow-mode arithmetic and its stored record, the notice of each send
// failure, who meets the gate, and one jump per message within 3 s.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Message } from '../../core/records/index.ts';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { needsGate, parseAcceptedChannels } from './ChannelGate.tsx';
import { formatElapsed } from './ChannelHeader.tsx';
import { buildListItems, firstUnreadId } from './listItems.ts';
import { sendFailureNotice } from './sendResults.ts';
import { parseSlowmodeRecord, slowmodeRemainingMs } from './slowmode.ts';
import { createRepeatGuard } from './useMessageJump.ts';
import { pinId, relativeAge } from './PinnedMessagesPanel.tsx';
import { muteMenuPlace } from './MuteControl.tsx';
import { previewMode } from './previewMode.ts';

beforeAll(() => activateBaseLocale());

const base = Date.parse('2026-03-04T10:00:00Z');
function messages(n: number, sender: (i: number) => string = (i) => (i % 2 ? 'a' : 'b')): Message[] {
  return Array.from({ length: n }, (_, i) => ({ id: `m${i}`, senderId: sender(i), senderName: sender(i), createdAt: new Date(base + i * 60_000).toISOString() }));
}

describe('the unread divider', () => {
  const list = messages(10);
  it.each([
    ['after the last read message', { lastReadMessageId: 'm6', count: 3 }, 'm7'],
    ['count from the end when the last read is not loaded', { lastReadMessageId: 'gone', count: 4 }, 'm6'],
    ['at the start when the count passes the buffer', { lastReadMessageId: null, count: 50 }, 'm0'],
    ['nowhere without unread messages', { lastReadMessageId: 'm2', count: 0 }, null],
    ['nowhere when the last read is the newest', { lastReadMessageId: 'm9', count: 2 }, null],
  ])('%s', (_, marker, expected) => {
    expect(firstUnreadId(list, marker)).toBe(expected);
  });

  it('stands once, just before the group holding the first unread message, between the paging sentinels', () => {
    const items = buildListItems(messages(6, () => 'same'), { lastReadMessageId: 'm2', count: 3 }, true);
    const keys = items.map((item) => item.key);
    // One sender a minute apart is one group: the divider goes before it.
    expect(keys).toEqual(['load-more-trigger', expect.stringMatching(/^date-/), 'unread-divider', 'group-m0', 'load-more-newer-trigger']);
    const split = buildListItems(messages(6), { lastReadMessageId: 'm2', count: 3 }, false);
    expect(split.filter((item) => item.type === 'unread-divider')).toHaveLength(1);
    expect(split[split.findIndex((item) => item.type === 'unread-divider') + 1].key).toBe('group-m3');
    expect(split.at(-1)?.key).toBe('group-m5');
  });
});

describe('slow mode', () => {
  it.each([
    [10, 0, 4_000, 6_000],
    [10, 0, 10_000, 0],
    [10, 0, 12_000, 0],
    [0, 0, 1_000, 0],
    [-5, 0, 1_000, 0],
  ])('%i s after a send at %i, %i ms later leaves %i ms', (seconds, at, now, left) => {
    expect(slowmodeRemainingMs(seconds, at, now)).toBe(left);
  });
  it('without a recorded send nothing remains', () => expect(slowmodeRemainingMs(30, undefined, 5)).toBe(0));
  it.each([
    ['the stored record', JSON.stringify({ state: { lastSendTimestamps: { c1: 5 } }, version: 0 }), { c1: 5 }],
    ['a bare map', JSON.stringify({ c2: 7, bad: 'x' }), { c2: 7 }],
    ['unreadable text', '{nope', {}],
    ['nothing', null, {}],
  ])('reads %s', (_, raw, expected) => {
    expect(parseSlowmodeRecord(raw)).toEqual(expected);
  });
});

describe('send failures', () => {
  it.each([
    [{ success: false, type: 'automod_blocked' }, 'Message blocked', 'Your message was blocked by AutoMod.'],
    [{ success: false, type: 'automod_blocked', error: 'No links' }, 'Message blocked', 'No links'],
    [{ success: false, type: 'verification_required', reason: 'account_too_new' }, "Can't send yet", 'Your account is too new to send messages in this server.'],
    [{ success: false, type: 'verification_required', reason: 'other', error: 'Wait' }, "Can't send yet", 'Wait'],
    [{ success: false, type: 'verification_required' }, "Can't send yet", "You don't meet the verification requirements for this server."],
    [{ success: false, type: 'content_filtered' }, 'Content not allowed', "Media attachments aren't allowed in this channel."],
    [{ success: false, type: 'dm_privacy_blocked' }, "Can't message this user", "This user's privacy settings don't allow direct messages from you."],
    [{ success: false, error: 'Server down' }, 'Message not sent', 'Server down'],
  ])('%j', (result, title, text) => {
    expect(sendFailureNotice(result)).toEqual({ title, text });
  });
  it.each([[{ success: true }], [{ success: false, type: 'slowmode_active' }], [{ success: false }]])('%j shows nothing', (result) => {
    expect(sendFailureNotice(result)).toBeNull();
  });
});

describe('the gate', () => {
  const server = { ownerId: 'owner', additionalAdmins: ['admin'] };
  it.each([
    ['an age-restricted channel, a member', { id: 'c', isNsfw: true }, 'u', {}, true],
    ['a channel with terms, a member', { id: 'c', termsRequired: true }, 'u', {}, true],
    ['after agreeing', { id: 'c', isNsfw: true }, 'u', { c: true as const }, false],
    ['the owner', { id: 'c', isNsfw: true }, 'owner', {}, false],
    ['an additional admin', { id: 'c', termsRequired: true }, 'admin', {}, false],
    ['a plain channel', { id: 'c' }, 'u', {}, false],
  ])('%s', (_, channel, userId, accepted, expected) => {
    expect(needsGate(channel, server, userId, accepted)).toBe(expected);
  });
  it('reads only agreements from storage', () => {
    expect(parseAcceptedChannels(JSON.stringify({ a: true, b: 'yes' }))).toEqual({ a: true });
    expect(parseAcceptedChannels('[1]')).toEqual({});
    expect(parseAcceptedChannels('{')).toEqual({});
  });
});

describe('jumps', () => {
  it('handle one message once within 3 s, again after, and another message at once', () => {
    let now = 0;
    const guard = createRepeatGuard(3000, () => now);
    expect(guard('m1')).toBe(true);
    now = 2999;
    expect(guard('m1')).toBe(false);
    expect(guard('m2')).toBe(true);
    now = 7000;
    expect(guard('m2')).toBe(true);
  });
});

it.each([
  [0, '0:00'],
  [65_000, '1:05'],
  [3_600_000, '1:00:00'],
  [3_725_000, '1:02:05'],
])('voice time %i ms reads %s', (ms, text) => expect(formatElapsed(ms)).toBe(text));

describe('pins', () => {
  const now = Date.parse('2026-03-10T12:00:00Z');
  it.each([
    [now - 30_000, 'now'],
    [now - 5 * 60_000, '5 minutes ago'],
    [now - 3 * 3_600_000, '3 hours ago'],
    [now - 2 * 86_400_000, '2 days ago'],
    [Date.parse('2026-02-01T12:00:00Z'), 'Feb 1, 2026'],
  ])('a pin from %i reads "%s"', (at, text) => expect(relativeAge(at, now, 'en-US')).toBe(text));
  it.each([
    [{ messageId: 'a', id: 'b' }, 'a'],
    [{ id: 'b', $id: 'c' }, 'b'],
    [{ $id: 'c' }, 'c'],
    [{ messageId: '' }, null],
  ])('the id of %j is %s', (row, id) => expect(pinId(row)).toBe(id));
});

it.each([
  [{ left: 100, bottom: 40 }, 1280, { left: 100, top: 44 }],
  [{ left: 1200, bottom: 40 }, 1280, { left: 1096, top: 44 }],
])('the mute menu of a button at %j in a window %i wide opens at %j', (button, width, place) => expect(muteMenuPlace(button, width)).toEqual(place));

describe('preview', () => {
  it.each([
    // search, signed in, member, server type -> preview, member, forced
    ['', true, true, 'public', [false, true, false]],
    ['', true, false, 'public', [true, false, false]],
    ['', true, false, undefined, [false, false, false]],
    ['?ispreview=true', true, true, 'private', [true, true, true]],
    ['?ispreview=true', false, false, 'public', [true, false, false]],
  ])('%s, signed in %s, member %s, %s', (search, signedIn, member, type, [isPreview, isMember, isForcedPreview]) => {
    expect(previewMode(search, signedIn, member, type)).toEqual({ isPreview, isMember, isForcedPreview });
  });
});
