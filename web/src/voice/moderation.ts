// The moderator side of voice: server mute and deafen sent by a moderator, their enforcement when
// the back end reports them for this user, a moderator's move to another channel, and the back
// end's refusal of a moderation action.
import { t } from '@lingui/core/macro';
import toast from 'react-hot-toast';
import { logger } from '../core/logger.ts';
import { navigateTo } from '../core/navigation/index.ts';
import type { VoiceState } from '../core/records/index.ts';
import { callState } from './callStore.ts';
import { setMicrophoneTracksMuted } from './permissionWatch.ts';
import { callEngine } from './room.ts';
import { signallingClient } from './signalling.ts';
import { applyServerDeafen, applyServerMute, isEffectivelyDeafened, isEffectivelyMuted } from './voiceMediaState.ts';
import { getUserVoiceState } from './voiceStore.ts';

const log = logger('VoicePermissionManager');

const MODERATOR_TOAST_MS = 4000;

/** Moderator flags last seen for this user in the current call. */
let remembered: { serverMute: boolean; serverDeaf: boolean } | null = null;

/** Forgets the remembered moderator flags (a removal record, a channel move, a deleted call). */
export function forgetModeratorFlags(): void {
  remembered = null;
}

/** Whether a flag changed: against the remembered one, or (with nothing remembered) only a true flag. */
function changed(previous: boolean | undefined, next: boolean): boolean {
  return previous === undefined ? next : previous !== next;
}

function applyDeafenToRoom(deafened: boolean): void {
  const audio = callEngine?.services.audio as { applyDeafen?: (deafened: boolean) => void } | undefined;
  audio?.applyDeafen?.(deafened);
}

/** Applies this user's own moderator flags from a voice-state record of the current call. */
export function handleModeratorFlags(record: VoiceState): void {
  try {
    const serverMute = record.serverMute === true || record.serverMuted === true;
    const serverDeaf = record.serverDeaf === true;
    const before = remembered;
    remembered = { serverMute, serverDeaf };
    if (changed(before?.serverMute, serverMute)) {
      applyServerMute(serverMute);
      void setMicrophoneTracksMuted(isEffectivelyMuted()).catch((error: unknown) => log.warn('Failed to sync track mute state:', error));
      toast(serverMute ? t`You have been server muted by an admin` : t`You have been server unmuted by an admin`, { duration: MODERATOR_TOAST_MS });
    }
    if (changed(before?.serverDeaf, serverDeaf)) {
      applyServerDeafen(serverDeaf);
      applyDeafenToRoom(isEffectivelyDeafened());
      void setMicrophoneTracksMuted(isEffectivelyMuted() || isEffectivelyDeafened()).catch((error: unknown) => log.warn('Failed to sync track mute state:', error));
      toast(serverDeaf ? t`You have been server deafened by an admin` : t`You have been server undeafened by an admin`, { duration: MODERATOR_TOAST_MS });
    }
  } catch (error) {
    log.error('Server mute/deafen enforcement error:', error);
  }
}

export interface VoiceChannelMove {
  serverId?: string;
  fromChannelId?: string | null;
  fromCallId?: string | null;
  toChannelId?: string;
  toCallId?: string | null;
  toChannelName?: string | null;
  serverMute?: boolean;
  serverDeaf?: boolean;
}

/** How a move joins the new channel (the voice-channel intent); set by the call actions' wiring. */
type Join = (target: { callId: string; serverId: string; channelId: string; channelName: string | null }) => Promise<boolean>;
let join: Join = async () => false;

export function setMoveJoin(next: Join): void {
  join = next;
}

/** A moderator moved this user to another voice channel: follow, keeping the moderator's flags. */
export async function handleVoiceChannelMove(payload: VoiceChannelMove): Promise<void> {
  try {
    const from = payload.fromCallId ?? payload.fromChannelId ?? null;
    log.info(`VOICE_CHANNEL_MOVE: ${from ?? '?'} → ${payload.toCallId ?? payload.toChannelId ?? '?'}`);
    const { device } = callState;
    const current = device.currentCallId;
    if (!(device.isInCall || device.isJoining) || (from && from !== current)) {
      log.info(`VOICE_CHANNEL_MOVE ignored — this device is in ${current ?? 'no call'}, not ${from ?? 'no call'}`);
      return;
    }
    const serverId = payload.serverId;
    const channelId = payload.toChannelId;
    if (!serverId || !channelId) return;
    forgetModeratorFlags();
    if (payload.serverMute) applyServerMute(true);
    if (payload.serverDeaf) applyServerDeafen(true);
    let joined = false;
    try {
      joined = await join({ callId: payload.toCallId ?? channelId, serverId, channelId, channelName: payload.toChannelName ?? null });
      if (!joined) log.warn('Voice channel move: requestVoiceChannel returned false');
    } catch (error) {
      log.error('Voice channel move: join failed', error);
    }
    if (!joined) toast.error(t`Moved, but could not join the new voice channel`);
    navigateTo(`/servers/${serverId}/channels/${channelId}`);
    const name = payload.toChannelName || t`another channel`;
    toast.success(t`You were moved to ${name} by an admin`);
  } catch (error) {
    log.error('VOICE_CHANNEL_MOVE error:', error);
  }
}

/** The back end refused a moderation action. */
export function handleAdminActionError(payload: unknown): void {
  const record = (typeof payload === 'object' && payload !== null ? payload : {}) as { error?: unknown; message?: unknown };
  const text = typeof record.error === 'string' && record.error ? record.error : typeof record.message === 'string' && record.message ? record.message : t`That moderation action didn't go through`;
  toast.error(text);
}

/** Server-mutes or unmutes a member, the opposite of their current server mute (nothing when that is unknown). */
export function serverMuteUser(targetUserId: string, serverId: string, channelId: string): boolean {
  const state = getUserVoiceState(targetUserId);
  if (!state || state.channelId !== channelId) return false;
  const muted = !(state.serverMute === true || state.serverMuted === true);
  return signallingClient.emit('serverMuteUser', { targetUserId, serverId, channelId, muted });
}

/** Server-deafens or undeafens a member, the opposite of their current server deafen (nothing when that is unknown). */
export function serverDeafenUser(targetUserId: string, serverId: string, channelId: string): boolean {
  const state = getUserVoiceState(targetUserId);
  if (!state || state.channelId !== channelId) return false;
  const deafened = !(state.serverDeaf === true);
  return signallingClient.emit('serverDeafenUser', { targetUserId, serverId, channelId, deafened });
}
