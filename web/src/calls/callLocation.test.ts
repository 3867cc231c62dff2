import { describe, expect, it } from 'vitest';
import { callLocation } from './FloatingCallIndicator.tsx';

describe('where the call indicator leads', () => {
  it.each([
    ['a channel context', { serverId: 's1', channelId: 'c1' }, null, null, null, '/servers/s1/channels/c1'],
    ['a context as JSON text', JSON.stringify({ serverId: 's1', channelId: 'c1' }), null, null, null, '/servers/s1/channels/c1'],
    ['a direct call to its recipient', { recipientId: 'u2' }, null, null, 'u1', '/dm/u2'],
    ['a direct call without a recipient to its initiator', { recipientName: 'Ann' }, null, null, 'u1', '/dm/u1'],
    ["no context: the room's metadata", null, JSON.stringify({ serverId: 's2', channelId: 'c2' }), null, null, '/servers/s2/channels/c2'],
    ['no context nor metadata: the room name', null, null, 'call-s3-c3', null, '/servers/s3/channels/c3'],
    ['a room name of another form', null, 'not json', 'room-42', null, null],
    ['nothing known', null, null, null, null, null],
  ])('%s', (_name, context, metadata, roomName, initiatorId, expected) => {
    expect(callLocation(context, metadata, roomName, initiatorId)).toBe(expected);
  });
});
