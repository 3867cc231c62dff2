// The call records this client knows (which of them ring for this user), this device's own call,
// and the media credentials of that call. Records follow the realtime events; the device group
// follows the call actions.
import { t } from '@lingui/core/macro';
import toast from 'react-hot-toast';
import { proxy } from 'valtio';
import { logger } from '../core/logger.ts';
import { channelCallKey, dmCallKey, type Call } from '../core/records/index.ts';

const log = logger('callState');

export interface CallContext {
  serverId?: string | null;
  channelId?: string | null;
  channelName?: string | null;
  recipientId?: string | null;
  recipientName?: string | null;
  dmId?: string | null;
}

export interface DeviceCall {
  id: string;
  callType?: string;
  context?: CallContext | string | null;
  [field: string]: unknown;
}

export interface Region {
  id: string | null;
  name: string;
}

/** The media server a fresh page starts with; every join replaces it with the back end's endpoint. */
export const DEFAULT_MEDIA_SERVER_URL = 'ws://127.0.0.1:7880';

function deviceDefaults() {
  return {
    currentCall: null as DeviceCall | null,
    currentCallId: null as string | null,
    participants: [] as Record<string, unknown>[],
    isJoining: false,
    _joiningCallId: null as string | null,
    _joinStartTime: null as number | null,
    isConnected: false,
    isInCall: false,
    error: null as string | null,
    _socketInitialized: false,
  };
}

export const callState = proxy({
  activeCalls: {} as Record<string, Call>,
  incomingCalls: {} as Record<string, Call>,
  dmCallsByPair: {} as Record<string, string>,
  channelCalls: {} as Record<string, string>,
  ignoredCallIds: {} as Record<string, true>,
  pendingRinging: {} as Record<string, string[]>,
  initiatedRecipients: {} as Record<string, string[]>,
  device: deviceDefaults(),
  livekit: {
    token: null as string | null,
    targetRoomName: null as string | null,
    region: null as Region | null,
    serverUrl: DEFAULT_MEDIA_SERVER_URL,
  },
});

let currentUserId: string | null = null;

export function setCurrentUserId(userId: string | null): void {
  currentUserId = userId || null;
}

export function getCurrentUserId(): string | null {
  return currentUserId;
}

/** The back end sends a region as {id, name}; a bare text counts as the name. */
export function normalizeRegion(region: unknown): Region | null {
  if (typeof region === 'string') return region ? { id: null, name: region } : null;
  if (region && typeof region === 'object') {
    const { id, name } = region as { id?: unknown; name?: unknown };
    const shown = typeof name === 'string' && name ? name : typeof id === 'string' ? id : '';
    return shown ? { id: typeof id === 'string' ? id : null, name: shown } : null;
  }
  return null;
}

/** The call's context as an object (it may arrive as JSON text). */
export function contextOf(call: { context?: CallContext | string | null } | null | undefined): CallContext | null {
  let context = call?.context;
  if (typeof context === 'string') {
    try {
      context = JSON.parse(context) as CallContext;
    } catch {
      return null;
    }
  }
  return context && typeof context === 'object' ? context : null;
}

const ringsMe = (call: Call): boolean => !!currentUserId && call.ringing.includes(currentUserId) && !callState.ignoredCallIds[call.callId];

function index(call: Call): void {
  if (call.callType === 'dm' && call.initiatorId && call.dmRecipientId) callState.dmCallsByPair[dmCallKey(call.initiatorId, call.dmRecipientId)] = call.callId;
  else if (call.serverId && call.channelId) callState.channelCalls[channelCallKey(call.serverId, call.channelId)] = call.callId;
}

function callIdOf(raw: Record<string, unknown> | null | undefined): string | null {
  const id = raw?.callId ?? raw?.id;
  return typeof id === 'string' && id ? id : null;
}

export function handleCallCreate(raw: Record<string, unknown>): void {
  const callId = callIdOf(raw);
  if (!callId) return;
  const call: Call = {
    ...raw,
    callId,
    ringing: Array.isArray(raw.ringing) ? (raw.ringing as string[]) : [],
    participants: raw.participants && typeof raw.participants === 'object' && !Array.isArray(raw.participants) ? (raw.participants as Record<string, unknown>) : {},
  };
  callState.activeCalls[callId] = call;
  index(call);
  if (ringsMe(call)) callState.incomingCalls[callId] = call;
  if (call.ringing.length > 0) callState.pendingRinging[callId] = [...call.ringing];
}

const UPDATED_FIELDS = ['ringing', 'awaitingInitiator', 'participants', 'status', 'initiatorId', 'initiatorName', 'dmRecipientId', 'serverId', 'channelId', 'callType', 'createdAt'] as const;

export function handleCallUpdate(raw: Record<string, unknown>): void {
  const callId = callIdOf(raw);
  if (!callId) return;
  const update: Record<string, unknown> = { ...raw };
  if ('ringing' in update && !Array.isArray(update.ringing)) update.ringing = [];
  if ('participants' in update && (!update.participants || typeof update.participants !== 'object')) update.participants = {};
  const stored = callState.activeCalls[callId];
  if (!stored) {
    handleCallCreate({ ...update, callId });
    return;
  }
  for (const field of UPDATED_FIELDS) if (field in update) (stored as Record<string, unknown>)[field] = update[field];
  if (Array.isArray(update.ringing)) {
    if ((update.ringing as string[]).length > 0) callState.pendingRinging[callId] = [...(update.ringing as string[])];
    else delete callState.pendingRinging[callId];
    if (ringsMe(stored)) callState.incomingCalls[callId] = stored;
    else delete callState.incomingCalls[callId];
  }
  index(stored);
}

export function handleCallDelete(raw: Record<string, unknown>): void {
  const callId = callIdOf(raw);
  if (!callId) return;
  const stored = callState.activeCalls[callId];
  delete callState.activeCalls[callId];
  delete callState.incomingCalls[callId];
  delete callState.ignoredCallIds[callId];
  delete callState.initiatedRecipients[callId];
  delete callState.pendingRinging[callId];
  const initiator = (raw.initiatorId as string | undefined) ?? stored?.initiatorId;
  const recipient = (raw.dmRecipientId as string | undefined) ?? stored?.dmRecipientId;
  if (initiator && recipient) {
    const key = dmCallKey(initiator, recipient);
    if (callState.dmCallsByPair[key] === callId) delete callState.dmCallsByPair[key];
  } else {
    for (const [key, id] of Object.entries(callState.dmCallsByPair)) if (id === callId) delete callState.dmCallsByPair[key];
  }
  const serverId = (raw.serverId as string | undefined) ?? stored?.serverId;
  const channelId = (raw.channelId as string | undefined) ?? stored?.channelId;
  if (serverId && channelId) {
    const key = channelCallKey(serverId, channelId);
    if (callState.channelCalls[key] === callId) delete callState.channelCalls[key];
  } else if ((stored?.callType ?? raw.callType) !== 'dm') {
    for (const [key, id] of Object.entries(callState.channelCalls)) if (id === callId) delete callState.channelCalls[key];
  }
}

/** Rebuilds the records from "CALL_SYNC"; a device call the server no longer has is torn down. */
export function handleCallsSync(payload: { calls?: unknown } | null, tearDown: (callId: string) => void): void {
  const calls = Array.isArray(payload?.calls) ? (payload!.calls as Record<string, unknown>[]) : [];
  callState.activeCalls = {};
  callState.incomingCalls = {};
  callState.dmCallsByPair = {};
  callState.channelCalls = {};
  callState.pendingRinging = {};
  for (const raw of calls) if (callIdOf(raw)) handleCallCreate(raw);
  const current = callState.device.currentCallId;
  if (current && !callState.activeCalls[current] && !(callState.device.isJoining && callState.device._joiningCallId === current)) {
    log.warn(`CALL_SYNC: device is in ${current} but the server has no such call — tearing down`);
    try {
      tearDown(current);
    } catch (error) {
      log.error('CALL_SYNC orphan teardown failed:', error);
    }
  }
}

export function ignoreCall(callId: string): void {
  callState.ignoredCallIds[callId] = true;
  delete callState.incomingCalls[callId];
  if (currentUserId) clearPendingRinging(callId, [currentUserId]);
}

export function recordPendingRinging(callId: string, userIds: string[]): void {
  callState.pendingRinging[callId] = [...new Set([...(callState.pendingRinging[callId] ?? []), ...userIds])];
}

export function clearPendingRinging(callId: string, userIds?: string[]): void {
  const list = callState.pendingRinging[callId];
  if (!list) return;
  const rest = userIds ? list.filter((id) => !userIds.includes(id)) : [];
  if (rest.length > 0) callState.pendingRinging[callId] = rest;
  else delete callState.pendingRinging[callId];
}

export const isUserPendingRinging = (callId: string, userId: string): boolean => !!callState.pendingRinging[callId]?.includes(userId);
export const hasPendingRinging = (callId: string): boolean => (callState.pendingRinging[callId]?.length ?? 0) > 0;
export const markInitiatedRecipients = (callId: string, ids: string[]): void => void (callState.initiatedRecipients[callId] = [...ids]);
export const getInitiatedRecipients = (callId: string): string[] => callState.initiatedRecipients[callId] ?? [];
export const getCallById = (callId: string): Call | null => callState.activeCalls[callId] ?? null;
export const getIncomingCalls = (): Call[] => Object.values(callState.incomingCalls);

export function getDMCall(a: string, b: string): Call | null {
  const id = callState.dmCallsByPair[dmCallKey(a, b)];
  return id ? getCallById(id) : null;
}

export function getChannelCall(serverId: string, channelId: string): Call | null {
  const id = callState.channelCalls[channelCallKey(serverId, channelId)];
  return id ? getCallById(id) : null;
}

function participantMap(list: unknown): Record<string, unknown> {
  if (Array.isArray(list)) {
    return Object.fromEntries(
      list
        .filter((p): p is Record<string, unknown> => !!p && typeof p === 'object')
        .map((p) => [String(p.userId ?? p.id ?? ''), p] as const)
        .filter(([id]) => id !== ''),
    );
  }
  return list && typeof list === 'object' ? { ...(list as Record<string, unknown>) } : {};
}

export function updateCallParticipants(callId: string, list: unknown): void {
  const call = callState.activeCalls[callId];
  if (call) call.participants = participantMap(list);
}

export function addCallParticipant(callId: string, participant: Record<string, unknown>): void {
  const call = callState.activeCalls[callId];
  const id = String(participant.userId ?? participant.id ?? '');
  if (call && id) call.participants[id] = participant;
}

/** Takes a user out of a call's participants (without a call id: out of the current call). */
export function removeCallParticipant(callIdOrUserId: string, userId?: string): void {
  const callId = userId === undefined ? callState.device.currentCallId : callIdOrUserId;
  const who = userId === undefined ? callIdOrUserId : userId;
  if (!callId) return;
  const call = callState.activeCalls[callId];
  if (call) delete call.participants[who];
  if (callId === callState.device.currentCallId) {
    callState.device.participants = callState.device.participants.filter((p) => String(p.userId ?? p.id) !== who);
  }
}

export function updateParticipantMedia(callId: string, userId: string, patch: Record<string, unknown>): void {
  const call = callState.activeCalls[callId];
  const entry = call?.participants[userId];
  if (call && entry && typeof entry === 'object') call.participants[userId] = { ...(entry as Record<string, unknown>), ...patch };
}

export function isUserInCall(userId: string): boolean {
  return Object.values(callState.activeCalls).some((call) => {
    if (call.status === 'ended') return false;
    if (userId in call.participants) return true;
    return (
      call.initiatorId === userId &&
      (call.status === 'active' || call.status === 'ringing') &&
      (Object.keys(call.participants).length > 0 || call.ringing.length > 0)
    );
  });
}

// --- the end of a call ---------------------------------------------------------------

export function callEndToast(reason: string): string {
  switch (reason) {
    case 'solo_timeout':
    case 'idle_timeout':
      return t`Call ended — no one else joined`;
    case 'ring_timeout':
    case 'no_answer':
      return t`No answer`;
    case 'all_declined':
      return t`Call declined`;
    case 'cancelled':
    case 'initiator_cancelled':
      return t`Call cancelled`;
    case 'initiator_never_joined':
      return t`Call ended — the caller didn't connect`;
    case 'ended_while_disconnected':
      return t`Call ended while you were disconnected`;
    default:
      return t`Call ended`;
  }
}

/** The device is joining that server channel (an end for it belongs to the old session). */
function joiningSameChannel(call: Call | null | undefined): boolean {
  const { device } = callState;
  if (!device.isJoining || !device._joiningCallId || !call) return false;
  const context = contextOf(device.currentCall);
  return device._joiningCallId === call.callId && !!context?.serverId && !!context.channelId;
}

/** Runs the end of a call: the record goes, and when it was this device's call the device is reset. */
export function handleCallEnd(payload: Record<string, unknown>, resetDevice: () => void): void {
  const callId = callIdOf(payload);
  if (!callId) return;
  const stored = callState.activeCalls[callId] ?? null;
  handleCallDelete({ callId });
  if (callState.device.currentCallId !== callId) return;
  if (joiningSameChannel(stored ?? ({ callId } as Call))) {
    log.info('Call end for the channel this device is joining — ignoring (a new session)');
    return;
  }
  const reason = typeof payload.reason === 'string' && payload.reason ? payload.reason : 'ended';
  const cancelled = reason === 'cancelled' || reason === 'initiator_cancelled';
  window.dispatchEvent(new CustomEvent(cancelled ? 'callCancelled' : 'callEnded', { detail: { callId, reason } }));
  const context = contextOf(callState.device.currentCall);
  if (context?.serverId && context.channelId) {
    window.dispatchEvent(new CustomEvent('markChannelAsLeft', { detail: { serverId: context.serverId, channelId: context.channelId } }));
  }
  resetDevice();
  const message = typeof payload.message === 'string' && payload.message ? payload.message : callEndToast(reason);
  toast(message, { icon: 'ℹ️' });
}

/** Clears this device's call and its credentials. */
export function clearDevice(): void {
  Object.assign(callState.device, { ...deviceDefaults(), _socketInitialized: callState.device._socketInitialized });
  callState.livekit.token = null;
  callState.livekit.targetRoomName = null;
  callState.livekit.region = null;
}
