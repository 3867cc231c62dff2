// The realtime processors of voice and calls: the voice processor (voice states, call records,
// the media server's answers) and the call processor (the lifecycle of calls).
import { handleVoiceRegions } from './regionProbes.ts';
import { logger } from '../core/logger.ts';
import { attach, type ProcessorRouter } from '../core/router/index.ts';
import { SOCKET_EVENTS } from '../core/realtime/index.ts';
import type { VoiceState } from '../core/records/index.ts';
import {
  callState,
  getCurrentUserId,
  handleCallCreate,
  handleCallDelete,
  handleCallEnd,
  handleCallsSync,
  handleCallUpdate,
  contextOf,
  updateCallParticipants,
} from './callStore.ts';
import { handleVoiceStateBulkSync, handleVoiceStateUpdate } from './voiceStore.ts';
import { voiceStateSync } from './voiceStateSync.ts';
import { forgetModeratorFlags, handleAdminActionError, handleModeratorFlags, handleVoiceChannelMove, type VoiceChannelMove } from './moderation.ts';

const log = logger('voiceProc');

/** What the processors ask of the call actions (set by the actions module, which needs the engine). */
export interface DeviceHooks {
  resetDevice(): void;
  reconnect(callId: string, reason: string): void;
}

let hooks: DeviceHooks = {
  resetDevice: () => {},
  reconnect: () => {},
};

export function setDeviceHooks(next: DeviceHooks): void {
  hooks = next;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

function deviceInCallOrJoining(): boolean {
  return callState.device.isInCall || callState.device.isJoining;
}

/** The device is joining the server channel of that call id (an end for it is the old session's). */
function joiningServerChannel(callId: string): boolean {
  const { device } = callState;
  const context = contextOf(device.currentCall);
  return device.isJoining && device._joiningCallId === callId && !!context?.serverId && !!context.channelId;
}

/** Ends the device's call that the server no longer has. */
export function tearDownOrphanedCall(callId: string): void {
  handleCallEnd({ callId, reason: 'ended_while_disconnected' }, () => hooks.resetDevice());
}

function onVoiceStateUpdate(payload: unknown): void {
  if (!isRecord(payload)) return;
  const record = payload as VoiceState;
  try {
    handleVoiceStateUpdate(record);
  } catch (error) {
    log.error('VOICE_STATE_UPDATE store error:', error);
  }
  try {
    const me = getCurrentUserId();
    const current = callState.device.currentCallId;
    const callId = record.callId ?? record.channelId;
    if (!me || record.userId !== me || !current || callId !== current || !deviceInCallOrJoining()) return;
    if (record._remove) {
      forgetModeratorFlags();
      return;
    }
    voiceStateSync.confirm(record);
    handleModeratorFlags(record);
  } catch (error) {
    log.error('VOICE_STATE_UPDATE confirm error:', error);
  }
}

export function registerVoiceProcessors(router: ProcessorRouter): void {
  attach(router, SOCKET_EVENTS.VOICE_STATE_UPDATE, onVoiceStateUpdate);
  attach(router, SOCKET_EVENTS.VOICE_STATE_SYNC, (payload) => {
    try {
      handleVoiceStateBulkSync(payload);
    } catch (error) {
      log.error('VOICE_STATE_SYNC error:', error);
    }
  });
  attach(router, SOCKET_EVENTS.CALL_CREATE, (payload) => isRecord(payload) && handleCallCreate(payload));
  attach(router, SOCKET_EVENTS.CALL_UPDATE, (payload) => isRecord(payload) && handleCallUpdate(payload));
  attach(router, SOCKET_EVENTS.CALL_SYNC, (payload) => handleCallsSync(isRecord(payload) ? payload : null, tearDownOrphanedCall));
  attach(router, SOCKET_EVENTS.CALL_DELETE, (payload) => {
    if (!isRecord(payload)) return;
    handleCallDelete(payload);
    const callId = (payload.callId ?? payload.id) as string | undefined;
    if (!callId || callState.device.currentCallId !== callId || joiningServerChannel(callId)) return;
    try {
      log.info('CALL_DELETE fallback — cleaning up device state');
      hooks.resetDevice();
      forgetModeratorFlags();
    } catch (error) {
      log.error('CALL_DELETE device cleanup error:', error);
    }
  });
  attach(router, SOCKET_EVENTS.VOICE_SERVER_UPDATE, (payload) => {
    log.debug('VOICE_SERVER_UPDATE', isRecord(payload) ? payload.callId : undefined);
  });
  attach(router, SOCKET_EVENTS.VOICE_REGIONS, (payload) => handleVoiceRegions(payload));
  attach(router, SOCKET_EVENTS.ADMIN_ACTION_ERROR, handleAdminActionError);
  attach(router, SOCKET_EVENTS.VOICE_CHANNEL_MOVE, (payload) => isRecord(payload) && void handleVoiceChannelMove(payload as VoiceChannelMove));
  attach(router, SOCKET_EVENTS.VOICE_RECONNECT, (payload) => {
    try {
      if (!isRecord(payload)) return;
      const callId = payload.callId;
      if (typeof callId !== 'string' || callId !== callState.device.currentCallId || !callState.device.isInCall) return;
      const reason = typeof payload.reason === 'string' && payload.reason ? payload.reason : 'server_moved';
      log.info(`VOICE_RECONNECT for ${callId} (${reason}) — moving to the new voice server`);
      hooks.reconnect(callId, reason);
    } catch (error) {
      log.error('VOICE_RECONNECT error:', error);
    }
  });
}

function replaceParticipants(payload: unknown, alsoDevice: boolean): void {
  if (!isRecord(payload) || typeof payload.callId !== 'string') return;
  updateCallParticipants(payload.callId, payload.participants);
  if (alsoDevice && payload.callId === callState.device.currentCallId && Array.isArray(payload.participants)) {
    callState.device.participants = payload.participants as Record<string, unknown>[];
  }
}

export function registerCallProcessors(router: ProcessorRouter): void {
  for (const event of ['CALL_STARTED', 'CALL_PARTICIPANT_JOIN', 'CALL_PARTICIPANT_LEAVE', 'CALL_PARTICIPANT_UPDATE', 'CALL_ANSWERED', 'CALL_IGNORED'] as const) {
    attach(router, SOCKET_EVENTS[event], () => {});
  }
  const guarded = (name: string, run: (payload: unknown) => void) => (payload: unknown) => {
    try {
      run(payload);
    } catch (error) {
      log.error(`${name} handler error:`, error);
    }
  };
  attach(router, SOCKET_EVENTS.CALL_USER_JOIN, guarded('CALL_USER_JOIN', (p) => replaceParticipants(p, false)));
  attach(router, SOCKET_EVENTS.CALL_USER_LEAVE, guarded('CALL_USER_LEAVE', (p) => replaceParticipants(p, false)));
  attach(router, SOCKET_EVENTS.CALL_STATUS_UPDATE, guarded('CALL_STATUS_UPDATE', (p) => replaceParticipants(p, true)));
  attach(router, SOCKET_EVENTS.CALL_CHANNEL_END, guarded('CALL_CHANNEL_END', (p) => isRecord(p) && handleCallDelete(p)));
  attach(router, SOCKET_EVENTS.CALL_PERMISSION_UPDATE, (payload) => {
    window.dispatchEvent(new CustomEvent('velmor:call-permission-update', { detail: payload }));
  });
  const onEnd = (payload: unknown) => {
    try {
      if (isRecord(payload)) handleCallEnd(payload, () => hooks.resetDevice());
    } catch (error) {
      log.error('call end handler error:', error);
    }
  };
  attach(router, SOCKET_EVENTS.CALL_ENDED, onEnd);
  attach(router, SOCKET_EVENTS.CALL_END, onEnd);
}
