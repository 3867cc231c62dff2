import { describe, expect, it } from 'vitest';
import type { Message } from '../../core/records/index.ts';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { buildCallTimeline, type TimelineItem } from './callTimeline.ts';
import { callEntryText } from './callTexts.ts';

activateBaseLocale();

const base = Date.parse('2026-03-02T12:00:00');
const at = (ms: number) => new Date(base + ms).toISOString();
const msg = (id: string, senderId: string, ms: number, extra: Partial<Message> = {}) => ({ id, senderId, createdAt: at(ms), content: id, ...extra }) as Message;

/** The items as short labels: "date", "call:<id>", or the group's message ids joined by "+". */
function shape(items: TimelineItem[]): string[] {
  return items.map((item) => (item.type === 'date' ? 'date' : item.type === 'call' ? `call:${item.call.callId}` : item.group.messages.map((m) => m.id).join('+')));
}

describe('call timeline', () => {
  it('groups one sender within five minutes and starts anew past it', () => {
    const items = buildCallTimeline([msg('a', 'u1', 0), msg('b', 'u1', 300_000), msg('c', 'u1', 600_001), msg('d', 'u2', 600_002)], 'me', null);
    expect(shape(items)).toEqual(['date', 'a+b', 'c', 'd']);
  });

  it('turns call messages into one entry per call, which stands alone between groups', () => {
    const call = { callId: 'k1', status: 'completed', initiatorId: 'me', duration: 125 };
    const items = buildCallTimeline(
      [
        msg('a', 'u1', 0),
        msg('c1', 'me', 1000, { messageType: 'call', callData: JSON.stringify(call) as never }),
        msg('c2', 'me', 2000, { messageType: 'call', callData: { ...call, status: 'ended' } as never }),
        msg('b', 'u1', 3000),
        msg('j', 'u1', 4000, { content: JSON.stringify({ _type: 'call_message', callId: 'k2', status: 'missed' }) }),
      ],
      'me',
      null,
    );
    expect(shape(items)).toEqual(['date', 'a', 'call:k1', 'b', 'call:k2']);
    const first = items.find((item) => item.type === 'call');
    expect(first?.type === 'call' && first.call).toMatchObject({ id: 'call-k1', type: 'call', callType: 'voice', status: 'completed', isOutgoing: true, duration: 125 });
    expect(items.flatMap((item) => (item.type === 'messages' ? [item.group.iscurrentUser] : []))).toEqual([false, false]);
  });

  it("marks the user's own groups", () => {
    const items = buildCallTimeline([msg('a', 'me', 0), msg('b', 'u1', 1000)], 'me', null);
    expect(items.flatMap((item) => (item.type === 'messages' ? [[item.key, item.group.iscurrentUser]] : []))).toEqual([
      ['group-a', true],
      ['group-b', false],
    ]);
  });

  it('adds the live call of the pair once, sorted by its time, and a new day gets a date', () => {
    const items = buildCallTimeline([msg('a', 'u1', 0), msg('b', 'u1', 86_400_000)], 'me', { id: 'live', createdAt: at(5000), initiatorId: 'me' });
    expect(shape(items)).toEqual(['date', 'a', 'call:live', 'date', 'b']);
    const live = items[2];
    expect(live.type === 'call' && live.call).toMatchObject({ status: 'ringing', isOutgoing: true, callType: 'voice' });
  });

  it.each([
    [{ status: 'completed', isOutgoing: true, duration: 0 }, 'Call with Bea'],
    [{ status: 'ended', isOutgoing: false, duration: 30 }, 'Call from Bea that lasted a few seconds'],
    [{ status: 'ended', isOutgoing: true, duration: 90 }, 'Call with Bea that lasted 1 minute'],
    [{ status: 'completed', isOutgoing: true, duration: 600 }, 'Call with Bea that lasted 10 minutes'],
    [{ status: 'missed', isOutgoing: true, duration: 0 }, 'You called Bea (no answer)'],
    [{ status: 'missed', isOutgoing: false, duration: 0 }, 'Missed call from Bea'],
    [{ status: 'declined', isOutgoing: true, duration: 0 }, 'Bea declined your call'],
    [{ status: 'ringing', isOutgoing: false, duration: 0 }, 'Bea is calling...'],
    [{ status: 'weird', isOutgoing: false, duration: 0 }, 'Call with Bea'],
  ])('%o reads "%s"', (call, text) => {
    expect(callEntryText(call, 'Bea')).toBe(text);
  });
});
