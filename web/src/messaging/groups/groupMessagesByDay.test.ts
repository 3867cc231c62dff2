import { describe, expect, it } from 'vitest';
import type { Message } from '../../core/records/index.ts';
import { groupMessagesByDay, type MessageGroupItem } from './groupMessagesByDay.ts';

const BASE = new Date(2024, 0, 10, 12, 0, 0).getTime();

/** A message `minutes` after noon of 10 January (local time). */
function at(id: string, minutes: number, fields: Partial<Message> = {}): Message {
  return { id, senderId: 'u1', senderName: 'Ada', content: id, createdAt: new Date(BASE + minutes * 60_000).toISOString(), ...fields };
}

/** The items as text: "date" rows and groups as their message ids, "!" marking a large gap. */
function shape(items: MessageGroupItem[]): string[] {
  return items.map((item) => (item.type === 'date' ? `date ${item.date}` : `${item.group.hasLargeGap ? '!' : ''}${item.group.messages.map((message) => message.id).join(',')}`));
}

describe('grouping messages by day and sender', () => {
  it.each<[string, Message[], string[]]>([
    ['one sender within minutes: one group', [at('a', 0), at('b', 1), at('c', 6)], ['date 2024-01-10', 'a,b,c']],
    ['another sender starts a group', [at('a', 0), at('b', 1, { senderId: 'u2' }), at('c', 2)], ['date 2024-01-10', 'a', 'b', 'c']],
    ['a pause of 7 minutes breaks; 8 minutes also marks a large gap', [at('a', 0), at('b', 6.9), at('c', 13.9), at('d', 21.9)], ['date 2024-01-10', 'a,b', 'c', '!d']],
    ['a reply starts a group even from the same sender', [at('a', 0), at('b', 1, { replyToId: 'a' }), at('c', 2)], ['date 2024-01-10', 'a', 'b,c']],
    ['a forwarded message stands alone at its start', [at('a', 0), at('b', 1, { messageType: 'forwarded' }), at('c', 2)], ['date 2024-01-10', 'a', 'b,c']],
    [
      'a system message stands alone and the next one starts afresh without a gap mark',
      [at('a', 0), at('s', 1, { messageType: 'system' }), at('b', 30)],
      ['date 2024-01-10', 'a', 's', 'b'],
    ],
    ['a new local day gets its own date row', [at('a', 0), at('b', 24 * 60)], ['date 2024-01-10', 'a', 'date 2024-01-11', 'b']],
    ['messages without a readable time are left out', [at('a', 0), { id: 'x', createdAt: 'not a time' } as Message, at('b', 1)], ['date 2024-01-10', 'a,b']],
  ])('%s', (_case, messages, expected) => {
    expect(shape(groupMessagesByDay(messages))).toEqual(expected);
  });

  it('keys dates by day and groups by their first message', () => {
    const items = groupMessagesByDay([at('m1', 0), at('m2', 1, { senderId: 'u2' })]);
    expect(items.map((item) => item.key)).toEqual(['date-2024-01-10', 'group-m1', 'group-m2']);
    expect(items[0]).toMatchObject({ type: 'date', timestamp: new Date(BASE).toISOString() });
  });
});
