import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const sendNotification = vi.fn(async (_request: Record<string, unknown>) => {});
const playNotificationSound = vi.fn(async (_kind: string) => {});
vi.mock('./notificationService.ts', () => ({ sendNotification: (r: Record<string, unknown>) => sendNotification(r) }));
vi.mock('./notificationSounds.ts', () => ({ playNotificationSound: (k: string) => playNotificationSound(k) }));
const getPendingRequests = vi.fn(async () => ({ success: true }));
const getFriends = vi.fn(async () => ({ success: true }));
vi.mock('../core/friends/index.ts', () => ({ getPendingRequests: () => getPendingRequests(), getFriends: () => getFriends() }));

const { handlePushNotification } = await import('./pushNotifications.ts');
const { activeDmState } = await import('../core/dms/index.ts');
const { presenceState } = await import('../core/people/index.ts');

let focused = false;

function at(path: string) {
  window.history.replaceState(null, '', path);
}

const dm = (extra: Record<string, unknown> = {}) => ({
  type: 'dm_message',
  title: 'Anna',
  body: 'hello',
  data: { senderId: 'u1', senderAvatar: 'https://cdn.test/u1.png', messageId: 'm1', channelId: 'u1', ...extra },
});

describe('PUSH_NOTIFICATION', () => {
  beforeEach(() => {
    focused = false;
    vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
    sendNotification.mockClear();
    playNotificationSound.mockClear();
    activeDmState.activeDmUserId = null;
    at('/');
  });
  afterEach(() => {
    activeDmState.activeDmUserId = null;
  });

  it('a DM with the window focused on that conversation: no sound, no notification', async () => {
    focused = true;
    at('/dm/anna');
    activeDmState.activeDmUserId = 'u1';
    await handlePushNotification(dm());
    expect(playNotificationSound).not.toHaveBeenCalled();
    expect(sendNotification).not.toHaveBeenCalled();
  });

  it.each([
    ['another conversation', '/dm/u2', 'u2'],
    ['the server view', '/servers/s1/channels/c1', null],
  ])('a DM with the window focused on %s: the sound, still no notification', async (_n, path, active) => {
    focused = true;
    at(path);
    activeDmState.activeDmUserId = active;
    await handlePushNotification(dm());
    expect(playNotificationSound).toHaveBeenCalledWith('dm');
    expect(sendNotification).not.toHaveBeenCalled();
  });

  it('a DM while the window is in the background: the sender, the avatar and the conversation link', async () => {
    await handlePushNotification(dm());
    expect(playNotificationSound).toHaveBeenCalledWith('dm');
    expect(sendNotification).toHaveBeenCalledOnce();
    const request = sendNotification.mock.calls[0][0];
    expect(request).toMatchObject({
      title: 'Anna',
      body: 'hello',
      icon: 'https://cdn.test/u1.png',
      tag: 'm1',
      deepLink: 'velmor://dm/u1?n=m1',
    });
    const clicked = vi.fn();
    window.addEventListener('notificationClicked', clicked);
    (request.onClick as () => void)();
    window.removeEventListener('notificationClicked', clicked);
    expect((clicked.mock.calls[0][0] as CustomEvent).detail).toMatchObject({ type: 'dm_message', senderId: 'u1', messageId: 'm1' });
  });

  it('a channel message in the background links to the channel; looking at it mutes the sound only when focused', async () => {
    const push = { type: 'message_mention', title: 'B in #general', body: 'hey <@u9u9u9u9u9u9u9u9> and <@u8u8u8u8u8u8u8u8>', data: { serverId: 's1', channelId: 'c1', messageId: 'm7', senderId: 'u2', mentions: [{ id: 'u9u9u9u9u9u9u9u9', username: 'zed', name: 'Zed' }] } };
    presenceState.presenceMap.u8u8u8u8u8u8u8u8 = { userId: 'u8u8u8u8u8u8u8u8', username: 'yan' } as never;
    at('/servers/s1/channels/c1');
    await handlePushNotification(push);
    expect(playNotificationSound).toHaveBeenCalledWith('channel');
    expect(sendNotification.mock.calls[0][0]).toMatchObject({ deepLink: 'velmor://channels/s1/c1?n=m7', body: 'hey @zed and @yan' });
    playNotificationSound.mockClear();
    focused = true;
    await handlePushNotification(push);
    expect(playNotificationSound).not.toHaveBeenCalled();
  });

  it('an untitled push of another kind with only a server: "Velmor", no sound, no link', async () => {
    await handlePushNotification({ type: 'event_invite', body: 'x', data: { serverId: 's1', eventId: 'e1' } });
    expect(playNotificationSound).not.toHaveBeenCalled();
    const request = sendNotification.mock.calls[0][0];
    expect(request.title).toBe('Velmor');
    expect(request.tag).toBe('e1');
    expect(request.deepLink).toBeUndefined();
    expect(request.icon).toBeUndefined();
  });

  it('friend pushes refresh the requests (and the friends for an acceptance) and announce the payload', async () => {
    const received = vi.fn();
    window.addEventListener('pushNotificationReceived', received);
    await handlePushNotification({ type: 'friend_accepted', title: 'Anna accepted', data: { senderId: 'u1' } });
    window.removeEventListener('pushNotificationReceived', received);
    expect(getPendingRequests).toHaveBeenCalled();
    expect(getFriends).toHaveBeenCalled();
    expect((received.mock.calls[0][0] as CustomEvent).detail.type).toBe('friend_accepted');
  });
});
