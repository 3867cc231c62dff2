// What a direct conversation shows of the call between its two users: nothing, a ringing banner,
// a join bar, or the call itself (connecting, ringing out, in the call).
import { useSnapshot } from 'valtio';
import { dmCallKey, type Call } from '../../../core/records/index.ts';
import { callState, getCurrentUserId } from '../../../voice/index.ts';

export type DmCallVariant = 'hidden' | 'incoming' | 'join' | 'connecting' | 'outgoing_ringing' | 'inCall';

export interface DmCallSituation {
  variant: DmCallVariant;
  call: Call | null;
  callId: string | null;
  callExistsAndOngoing: boolean;
}

/** The parts of the call store the situation is read from. */
export interface CallStoreView {
  activeCalls: Record<string, Call>;
  dmCallsByPair: Record<string, string>;
  ignoredCallIds: Record<string, true>;
  pendingRinging: Record<string, readonly string[]>;
  device: { currentCallId: string | null; isJoining: boolean; _joiningCallId: string | null; isConnected: boolean; isInCall: boolean };
}

export const HIDDEN: DmCallSituation = { variant: 'hidden', call: null, callId: null, callExistsAndOngoing: false };

const listLength = (value: unknown): number => (Array.isArray(value) ? value.length : value === true ? 1 : 0);

export function dmCallVariant(store: CallStoreView, userId: string | null, recipientId: string | null): DmCallSituation {
  if (!userId || !recipientId) return HIDDEN;
  const callId = store.dmCallsByPair[dmCallKey(userId, recipientId)];
  const call = callId ? store.activeCalls[callId] : undefined;
  if (!callId || !call || call.status === 'ended') return HIDDEN;
  const { device } = store;
  const joining = device.isJoining && (device._joiningCallId ?? device.currentCallId) === callId;
  const mine = device.currentCallId === callId && (device.isConnected || device.isInCall);
  const ringing = store.pendingRinging[callId] ?? [];
  const ongoing = Object.keys(call.participants ?? {}).length > 0 || ringing.length > 0 || listLength(call.awaitingInitiator) > 0 || joining || mine;
  if (!ongoing) return HIDDEN;
  let variant: DmCallVariant;
  if (joining) variant = 'connecting';
  else if (mine) variant = call.initiatorId === userId && ringing.length > 0 ? 'outgoing_ringing' : 'inCall';
  else if (ringing.includes(userId)) variant = 'incoming';
  else if (store.ignoredCallIds[callId]) return HIDDEN;
  else variant = 'join';
  return { variant, call, callId, callExistsAndOngoing: true };
}

/** The call situation of the conversation with `recipientId`. */
export function useDmCallVariant(recipientId: string | null): DmCallSituation {
  const snapshot = useSnapshot(callState) as unknown as CallStoreView;
  return dmCallVariant(snapshot, getCurrentUserId(), recipientId);
}
