import { describe, expect, it } from 'vitest';
import { messageLink, messageMenuItems, placeMenu, threadNameState, unreadTarget, type MenuFacts } from './menuRules.ts';

const base: MenuFacts = {
  own: false,
  isDM: false,
  canPin: false,
  canManageMessages: false,
  canCreateThread: false,
  hasThread: false,
  pinned: false,
  saved: false,
  hasEmbeds: false,
  embedsSuppressed: false,
  developerMode: false,
};

describe('message menu', () => {
  it.each<[string, Partial<MenuFacts>, string[]]>([
    ['other, server, no rights', {}, ['reply', 'copy', '|', 'save', 'copyLink', 'markUnread', 'forward', '|', 'report']],
    ['own, server, no rights', { own: true }, ['reply', 'copy', 'edit', '|', 'save', 'copyLink', 'markUnread', 'forward', '|', 'delete']],
    [
      'other, server, every right',
      { canPin: true, canManageMessages: true, canCreateThread: true, hasEmbeds: true },
      ['reply', 'copy', '|', 'createThread', 'pin', 'save', 'copyLink', 'markUnread', 'suppressEmbeds', 'forward', '|', 'report', 'select', 'delete'],
    ],
    ['own, server, pinned, saved, thread made', { own: true, canPin: true, pinned: true, saved: true, canCreateThread: true, hasThread: true }, ['reply', 'copy', 'edit', '|', 'unpin', 'unsave', 'copyLink', 'markUnread', 'forward', '|', 'delete']],
    ['other, direct message, every right', { isDM: true, canPin: true, canManageMessages: true, canCreateThread: true }, ['reply', 'copy', '|', 'pin', 'save', 'copyLink', 'markUnread', '|', 'delete']],
    ['own, direct message, developer mode', { own: true, isDM: true, developerMode: true, hasEmbeds: true, embedsSuppressed: true }, ['reply', 'copy', 'edit', '|', 'save', 'copyLink', 'markUnread', 'showEmbeds', '|', 'delete', '|', 'copyId']],
    ['other, direct message, no rights', { isDM: true }, ['reply', 'copy', '|', 'save', 'copyLink', 'markUnread']],
  ])('%s', (_name, facts, expected) => {
    expect(messageMenuItems({ ...base, ...facts }).map((item) => (item === 'separator' ? '|' : item))).toEqual(expected);
  });

  it('opens up and to the left near the bottom-right corner, and stays 8 px inside', () => {
    const view = { width: 1000, height: 800 };
    const menu = { width: 200, height: 300 };
    expect(placeMenu({ x: 990, y: 790 }, menu, view)).toEqual({ left: 790, top: 490 });
    expect(placeMenu({ x: 100, y: 100 }, menu, view)).toEqual({ left: 100, top: 100 });
    expect(placeMenu({ x: 150, y: 200 }, { width: 200, height: 900 }, view)).toEqual({ left: 150, top: 8 });
  });

  it('links a message by its place', () => {
    expect(messageLink('http://app.test/', { id: 'm1' }, { isDM: false, channelId: 'c1', serverId: 's1' })).toBe('http://app.test/servers/s1/channels/c1?msg=m1');
    expect(messageLink('http://app.test', { id: 'm1' }, { isDM: true, channelId: 'u2' })).toBe('http://app.test/dm/u2?msg=m1');
  });

  it('marks unread from the message before, or the first one with beforeMessage', () => {
    expect(unreadTarget(['a', 'b', 'c'], 'c')).toEqual({ messageId: 'b', beforeMessage: false });
    expect(unreadTarget(['a', 'b', 'c'], 'a')).toEqual({ messageId: 'a', beforeMessage: true });
  });

  it.each([
    ['x'.repeat(100), true, 0, false],
    ['x'.repeat(101), false, -1, true],
    ['   ', false, 97, false],
    ['x'.repeat(79), true, 21, false],
  ])('thread name of length %#', (name, canSubmit, left, over) => {
    const state = threadNameState(name);
    expect(state).toMatchObject({ canSubmit, left, over });
  });
});
