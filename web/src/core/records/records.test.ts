import { describe, expect, it } from 'vitest';
import {
  mergePresence,
  myMemberFromBundle,
  normalizeCalendarEvent,
  normalizeChannel,
  normalizeDirectMessage,
  normalizeDmConversation,
  normalizeFriendRequest,
  normalizeHistoryMessage,
  normalizeServer,
  normalizeServerMember,
  normalizeSocketMessage,
  normalizeTask,
  normalizeUser,
  readCustomRoles,
  readMemberRoles,
  readReactions,
  resolveDirectMessageSender,
  isStaleVoiceState,
  dmCallKey,
} from './index.ts';

describe('servers', () => {
  it('keeps the role data and the fields it does not know, and fills the defaults', () => {
    const server = normalizeServer({
      id: 's1',
      name: 'Guild',
      ownerId: 'u1',
      custom_roles: [{ id: 'r1', name: 'Mod', color: '#f00', position: 1, hoist: true }],
      member_roles: { u2: ['r1'] },
      publicSummary: 'A place',
      lockdownUntil: null,
    });
    expect(server).toMatchObject({
      id: 's1',
      icon: null,
      banner: '',
      bannerUrl: '',
      category: '',
      tags: [],
      publicSummary: 'A place',
      lockdownUntil: null,
    });
    expect(readCustomRoles(server)).toEqual([{ id: 'r1', name: 'Mod', color: '#f00', position: 1, hoist: true }]);
    expect(readMemberRoles(server)).toEqual({ u2: ['r1'] });
  });

  it('reads role data given as JSON text, and missing or broken role data as empty', () => {
    expect(readCustomRoles({ custom_roles: '[{"id":"r1","name":"Mod"}]' })).toEqual([{ id: 'r1', name: 'Mod' }]);
    expect(readMemberRoles({ member_roles: '{"u1":["r1"]}' })).toEqual({ u1: ['r1'] });
    const bare = normalizeServer({ id: 's2', name: 'Bare', banner: 'https://cdn.test/b.png' });
    expect(readCustomRoles(bare)).toEqual([]);
    expect(readMemberRoles(bare)).toEqual({});
    expect(readCustomRoles({ custom_roles: '[broken' })).toEqual([]);
    expect(bare.bannerUrl).toBe('https://cdn.test/b.png');
  });

  it('keeps MyMember only when it changes how the user appears', () => {
    expect(myMemberFromBundle({ serverTagColor: '#fff' })).toBeNull();
    expect(myMemberFromBundle({ nickname: '', avatarUrl: '' })).toEqual({ avatarUrl: '' });
    expect(myMemberFromBundle({ nickname: 'Ada', serverTag: 'ADA', serverTagColor: '', timeoutUntil: null })).toEqual({
      nickname: 'Ada',
      serverTag: 'ADA',
    });
  });
});

describe('channels', () => {
  it.each([
    ['the snake-case id wins', { channel_id: 'c1', id: 'x', name: 'general' }, { id: 'c1', serverId: 's1' }],
    ['neither id gives an empty id', { name: 'nameless' }, { id: '', serverId: 's1' }],
    ['its own server id wins over the entry', { id: 'c2', server_id: 's9', category_id: 'k1' }, { serverId: 's9', categoryId: 'k1' }],
  ])('%s', (_name, raw, expected) => {
    const channel = normalizeChannel(raw, 's1');
    expect(channel).toMatchObject({
      ...expected,
      isLocked: false,
      isNsfw: false,
      termsRequired: false,
      termsText: '',
      slowModeSeconds: 0,
      userLimit: 0,
    });
    expect(channel).not.toHaveProperty('channel_id');
  });
});

describe('messages', () => {
  const now = new Date('2024-05-01T12:00:00.000Z');

  it('keeps a "__proto__" key of the wire as plain data in every message kind', () => {
    const raw = JSON.parse('{"id":"m1","channelId":"c1","createdAt":"2024-01-01T00:00:00.000Z","__proto__":{"polluted":true}}');
    for (const message of [normalizeSocketMessage(raw, now), normalizeHistoryMessage(raw), normalizeDirectMessage(raw, now)]) {
      expect(Object.getPrototypeOf(message)).toBe(Object.prototype);
      expect((message as { polluted?: boolean }).polluted).toBeUndefined();
      expect(Object.prototype.hasOwnProperty.call(message, '__proto__')).toBe(true);
      expect(message.id).toBe('m1');
    }
  });

  it('gives a socket message the arrival time and attachments from its file ids', () => {
    const message = normalizeSocketMessage(
      { id: 'm1', author: { name: 'Ada' }, attachmentIds: ['https://cdn.test/files/report%201.pdf?x=1', 'f-123'] },
      now,
    );
    expect(message.createdAt).toBe(now.toISOString());
    expect(message.senderName).toBe('Ada');
    expect(message.attachments).toEqual([
      { url: 'https://cdn.test/files/report%201.pdf?x=1', filename: 'report 1.pdf', size: 0, contentType: '', fileType: '' },
      { url: 'f-123', filename: 'File', size: 0, contentType: '', fileType: '' },
    ]);
  });

  it('shows numbered placeholders for a history message whose files are processing, and flattens the author', () => {
    const message = normalizeHistoryMessage({
      id: 'm2',
      createdAt: now.toISOString(),
      senderName: 'Old name',
      author: { username: 'ada', avatarUrl: 'a.png' },
      attachmentIds: ['f1', 'f2'],
      threadInfo: { title: 'no post' },
    });
    expect(message).toMatchObject({ senderName: 'Old name', senderUsername: 'ada', senderAvatar: 'a.png', senderIsBot: false });
    expect(message.attachments).toEqual([
      { fileId: 'f1', filename: 'Attachment 1', fileSize: 0, mimeType: 'placeholder', url: null, isPlaceholder: true },
      { fileId: 'f2', filename: 'Attachment 2', fileSize: 0, mimeType: 'placeholder', url: null, isPlaceholder: true },
    ]);
    expect(message).not.toHaveProperty('threadInfo');
  });

  it('builds an id for a direct message without one from its sender, receiver and time', () => {
    const message = normalizeDirectMessage({ senderId: 'u1', receiverId: 'u2', createdAt: '2024-05-01T10:00:00Z' }, now);
    expect(message.id).toMatch(/^u1-u2-2024-05-01T10:00:00Z-[0-9a-z]{8}$/);
    expect(normalizeDirectMessage({ createdAt: 't' }, now).id).toMatch(/^u-u-t-/);
  });

  it('fills an unknown direct-message sender from the lookup, and leaves it when the lookup fails', async () => {
    const message = normalizeDirectMessage({ id: 'd1', senderId: 'u2', senderName: 'Unknown' }, now);
    const filled = await resolveDirectMessageSender(message, async () => ({ name: 'Grace', avatarUrl: 'g.png', username: 'grace' }));
    expect(filled).toMatchObject({ senderName: 'Grace', senderAvatar: 'g.png', senderUsername: 'grace', senderIsBot: false });
    const failed = await resolveDirectMessageSender(message, async () => {
      throw new Error('offline');
    });
    expect(failed).toBe(message);
  });

  it.each([
    ['text that is not JSON is an empty map', '{oops', {}],
    ['bare ids count once each', { '👍': ['u1', 'u2', 'u1'] }, { '👍': [{ userId: 'u1' }, { userId: 'u2' }] }],
    ['an object with users, and "Unknown" as no name', '{"🎉":{"users":[{"userId":"u3","userName":"Unknown"}]}}', { '🎉': [{ userId: 'u3' }] }],
  ])('reactions: %s', (_name, value, expected) => {
    expect(readReactions(value)).toEqual(expected);
  });
});

describe('other records', () => {
  it('gives a user record carrying one id the other', () => {
    expect(normalizeUser({ $id: 'u1' })).toMatchObject({ id: 'u1', $id: 'u1' });
    expect(normalizeUser({ id: 'u2' })).toMatchObject({ id: 'u2', $id: 'u2' });
  });

  it('nulls the activity a presence update going offline does not carry', () => {
    const before = { userId: 'u1', isOnline: true, statusType: 'online', activityName: 'Chess', activityType: 'playing' };
    const after = mergePresence(before, { userId: 'u1', isOnline: false, activityState: 'idle', serverId: 's1', _seq: 7 });
    expect(after).toMatchObject({ isOnline: false, activityName: null, activityType: null, activityStartedAt: null, activityState: 'idle' });
    expect(after).not.toHaveProperty('serverId');
    expect(after).not.toHaveProperty('_seq');
  });

  it('reads member rows, tasks, events, friend requests and conversations with their defaults', () => {
    expect(normalizeServerMember({ id: 'u1', created_at: '2024-01-01' })).toMatchObject({
      id: 'u1',
      userId: 'u1',
      registered: '2024-01-01',
      serverAvatar: null,
      roles: [],
      customRoleIds: [],
    });
    expect(normalizeTask({ id: 't1', createdBy: 'u1', createdByName: 'Ada' })).toMatchObject({
      status: 'todo',
      priority: 'medium',
      dueDate: null,
      attachments: [],
      creatorId: 'u1',
      authorId: 'u1',
      authorName: 'Ada',
    });
    expect(normalizeCalendarEvent({ id: 'e1' })).toMatchObject({ color: '#4F46E5', createdByName: 'User', allDay: false });
    expect(normalizeFriendRequest({ requestId: 'q1', senderName: 'Ada' }, 'incoming')).toMatchObject({
      id: 'q1',
      senderDetails: { name: 'Ada', username: 'unknown', avatarUrl: '' },
    });
    expect(normalizeDmConversation({ otherUserId: 'u9', otherUser: { avatar: 'x.png' } })).toMatchObject({
      id: 'u9',
      otherUser: { id: 'u9', name: 'Unknown User', avatarUrl: 'x.png' },
    });
  });

  it('ignores an older voice state unless its time is newer, and keys direct calls by the sorted pair', () => {
    expect(isStaleVoiceState({ userId: 'u', version: 5, timestamp: 10 }, { userId: 'u', version: 4, timestamp: 10 })).toBe(true);
    expect(isStaleVoiceState({ userId: 'u', version: 5, timestamp: 10 }, { userId: 'u', version: 4, timestamp: 11 })).toBe(false);
    expect(dmCallKey('b', 'a')).toBe('a_b');
  });
});
