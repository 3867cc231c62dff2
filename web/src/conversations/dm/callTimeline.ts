// The direct conversation's history as the list draws it: call messages become
// call entries (one per call, the live call of the pair added), the other
// messages are grouped by day and sender, and a call entry always stands alone.
import { useMemo } from 'react';
import { useSnapshot } from 'valtio';
import { dmCallKey, type Message } from '../../core/records/index.ts';
import { dayItem, splitByDay, startGroup, type ListItem, type MessageGroupData } from '../../messaging/index.ts';
import { callState } from '../../voice/index.ts';

/** Messages of one sender this far apart still join one group. */
export const DM_GROUP_GAP_MS = 300_000;

export interface CallEntry {
  /** "call-" and the call id. */
  id: string;
  type: 'call';
  callId: string;
  createdAt: string;
  /** "voice" for entries read from messages; the live call's own type. */
  callType: string;
  status: string;
  isOutgoing: boolean;
  duration: number;
}

const callEntry = (fields: Omit<CallEntry, 'id' | 'type' | 'callType'> & { callType?: string }): CallEntry => ({
  id: `call-${fields.callId}`,
  type: 'call',
  ...fields,
  callType: fields.callType || 'voice',
});

export interface LiveCall {
  id: string;
  createdAt?: string;
  callType?: string;
  status?: string;
  initiatorId?: string;
}

export type TimelineItem =
  | { type: 'date'; date: string; timestamp: string; key: string }
  | { type: 'messages'; group: MessageGroupData & { iscurrentUser: boolean }; key: string }
  | { type: 'call'; call: CallEntry; key: string };

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);

function parseObject(value: unknown): Json | null {
  if (isObject(value)) return value;
  if (typeof value !== 'string') return null;
  try {
    const parsed: unknown = JSON.parse(value);
    return isObject(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

const text = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);
const number = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const timeOf = (value: string | undefined): number => {
  const parsed = value ? Date.parse(value) : NaN;
  return Number.isNaN(parsed) ? 0 : parsed;
};

/** The call entry a message stands for, or null for an ordinary message. */
export function callEntryOf(message: Message, myId: string | null): CallEntry | null {
  const createdAt = message.createdAt ?? '';
  if (message.messageType === 'call') {
    const data = parseObject(message.callData);
    if (data) {
      return callEntry({
        callId: text(data.callId) ?? message.id,
        createdAt,
        status: text(data.status) ?? 'ended',
        isOutgoing: !!myId && data.initiatorId === myId,
        duration: number(data.duration),
      });
    }
  }
  const content = typeof message.content === 'string' ? message.content : '';
  if (content.includes('"_type"') && content.includes('call_message')) {
    const data = parseObject(content);
    if (data && data._type === 'call_message') {
      return callEntry({
        callId: text(data.callId) ?? message.id,
        createdAt,
        status: text(data.status) ?? 'ended',
        isOutgoing: !!myId && (data.initiatorId === myId || message.senderId === myId),
        duration: number(data.duration),
      });
    }
  }
  return null;
}

/** The conversation's items: dates, message groups and call entries, oldest first. */
export function buildCallTimeline(messages: readonly Message[], myId: string | null, liveCall: LiveCall | null, now: () => number = Date.now): TimelineItem[] {
  const calls = new Map<string, CallEntry>();
  const plain: Message[] = [];
  for (const message of messages) {
    const entry = callEntryOf(message, myId);
    if (!entry) plain.push(message);
    else if (!calls.has(entry.callId)) calls.set(entry.callId, entry);
  }
  if (liveCall && !calls.has(liveCall.id)) {
    calls.set(
      liveCall.id,
      callEntry({
        callId: liveCall.id,
        createdAt: liveCall.createdAt ?? new Date(now()).toISOString(),
        callType: liveCall.callType,
        status: liveCall.status ?? 'ringing',
        isOutgoing: !!myId && liveCall.initiatorId === myId,
        duration: 0,
      }),
    );
  }
  type Entry = { time: number; message?: Message; call?: CallEntry };
  const entries: Entry[] = [
    ...plain.map((message) => ({ time: timeOf(message.createdAt), message })),
    ...[...calls.values()].map((call) => ({ time: timeOf(call.createdAt), call })),
  ];
  // A stable sort keeps equal times in their arrival order.
  entries.sort((a, b) => a.time - b.time);

  const items: TimelineItem[] = [];
  for (const day of splitByDay(entries, (entry) => entry.time)) {
    items.push(dayItem(day));
    let group: (MessageGroupData & { iscurrentUser: boolean }) | null = null;
    let previous: Entry | null = null;
    for (const { entry } of day.entries) {
      if (entry.call) {
        items.push({ type: 'call', call: entry.call, key: `call-${entry.call.callId}` });
        group = null;
      } else if (entry.message) {
        const message = entry.message;
        const joins =
          group !== null &&
          previous?.message !== undefined &&
          previous.message.senderId === message.senderId &&
          entry.time - previous.time <= DM_GROUP_GAP_MS;
        if (joins) group!.messages.push(message);
        else {
          group = { ...startGroup(message, false), iscurrentUser: !!myId && message.senderId === myId };
          items.push({ type: 'messages', group, key: `group-${message._tempId ?? message.id}` });
        }
      }
      previous = entry;
    }
  }
  return items;
}

export interface CallTimeline {
  /** Calls are read from the conversation's messages; no separate history is fetched. */
  callHistory: readonly CallEntry[];
  isLoadingCallHistory: boolean;
  /** The ordinary messages and the call entries, oldest first. */
  combinedTimelineItems: readonly (Message | CallEntry)[];
  /** The list's items: dates, message groups and call entries. */
  processedMessageGroups: ListItem[];
}

const NO_CALLS: readonly CallEntry[] = [];

/**
 * The timeline of the open conversation. While the conversation just changed
 * and its first page is not in yet, it is empty rather than a stale one.
 */
export function useCallTimeline(userId: string | null, messages: readonly Message[], myId: string | null, ready: boolean): CallTimeline {
  const calls = useSnapshot(callState);
  const pairId = userId && myId ? calls.dmCallsByPair[dmCallKey(myId, userId)] : undefined;
  const pairCall = pairId ? calls.activeCalls[pairId] : undefined;
  const device = calls.device;
  const current = device.currentCall as (LiveCall & { context?: unknown; recipientId?: string }) | null;
  // The live call of the pair from the call records, else this device's own call with the user.
  const live = useMemo<LiveCall | null>(() => {
    if (pairCall && pairCall.status !== 'ended') {
      const created = pairCall.createdAt as unknown;
      return {
        id: pairCall.callId,
        createdAt: typeof created === 'number' ? new Date(created).toISOString() : typeof created === 'string' ? created : undefined,
        callType: pairCall.callType,
        status: pairCall.status,
        initiatorId: pairCall.initiatorId,
      };
    }
    return current && device.isInCall && callPairsWith(current, userId) ? current : null;
  }, [pairCall, current, device.isInCall, userId]);
  return useMemo(() => {
    const items = !ready && messages.length === 0 ? [] : buildCallTimeline(messages, myId, live);
    const combined: (Message | CallEntry)[] = [];
    for (const item of items) {
      if (item.type === 'call') combined.push(item.call);
      else if (item.type === 'messages') combined.push(...item.group.messages);
    }
    return { callHistory: NO_CALLS, isLoadingCallHistory: false, combinedTimelineItems: combined, processedMessageGroups: items };
  }, [messages, myId, live, ready]);
}

/** Whether the current call is the direct call with `userId`. */
function callPairsWith(call: { recipientId?: string; context?: unknown }, userId: string | null): boolean {
  if (!userId) return false;
  const context = parseObject(call.context);
  return call.recipientId === userId || context?.recipientId === userId || context?.dmUserId === userId;
}
