process.env.TZ = 'America/New_York';

import { describe, expect, it } from 'vitest';
import { groupKey, inboxEntryPath, inboxSection, runsBy, savedGroup } from './dateGroups.ts';

// Thursday 2026-03-12, 10:00 in New York.
const NOW = new Date('2026-03-12T14:00:00Z');

describe('date groups', () => {
  it.each([
    ['2026-03-12T04:30:00Z', 'today'], // 00:30 local
    ['2026-03-12T03:59:00Z', 'yesterday'], // 23:59 local the day before
    ['2026-03-08T05:00:00Z', 'week'], // Sunday's midnight
    ['2026-03-08T04:59:00Z', 'month-2026-2'], // Saturday night
    ['2025-12-31T12:00:00Z', 'month-2025-11'],
    ['not a time', 'older'],
    [undefined, 'older'],
  ])('a row saved at %s is in %s', (savedAt, key) => {
    expect(groupKey(savedGroup(savedAt, NOW))).toBe(key);
  });

  it('splits inbox entries into today, yesterday and this week, in order', () => {
    const entries = ['2026-03-12T13:00:00Z', '2026-03-12T05:00:00Z', '2026-03-11T20:00:00Z', '2026-03-09T20:00:00Z', '2026-03-07T20:00:00Z'];
    expect(runsBy(entries, (at) => inboxSection(at, NOW)).map((run) => [run.key, run.rows.length])).toEqual([
      ['today', 2],
      ['yesterday', 1],
      ['week', 2],
    ]);
  });

  it.each([
    [{ type: 'message_reply', serverId: 's', channelId: 'c', threadId: 't', messageId: 'm 1' }, '/servers/s/channels/c/threads/t?msg=m%201'],
    [{ type: 'message_mention', serverId: 's', channelId: 'c', messageId: 'm' }, '/servers/s/channels/c?msg=m'],
    [{ type: 'friend_request', senderId: 'u' }, '/dashboard?view=friends'],
    [{ type: 'message_mention', channelId: 'c' }, null],
  ])('an inbox entry %j leads to %s', (entry, path) => {
    expect(inboxEntryPath(entry)).toBe(path);
  });
});
