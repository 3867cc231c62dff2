// The voice permission watch and the moderator side of voice: rights taken and given back while in
// a server channel, a lost connect right, moderator flags of this user's own records, a moderator's
// move and the refusal of a moderation action. Direct calls are never watched.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import toast from 'react-hot-toast';
import { activateBaseLocale } from '../settings/i18n.ts';
import { bOr, PERMISSIONS, permissionState } from '../core/permissions/index.ts';
import { callState, clearDevice } from './callStore.ts';
import { forgetModeratorFlags, handleAdminActionError, handleModeratorFlags, handleVoiceChannelMove, setMoveJoin } from './moderation.ts';
import {
  canSpeakInCurrentChannel,
  followDeviceCall,
  getCurrentPermissions,
  permissionWatchTarget,
  setPermissionEffects,
  startPermissionWatch,
  stopPermissionWatch,
  type PermissionEffects,
} from './permissionWatch.ts';
import { resetMediaState, voiceMediaState } from './voiceMediaState.ts';

vi.mock('react-hot-toast', () => {
  const fn = Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn() });
  return { default: fn };
});
const navigation = vi.hoisted(() => ({ navigateTo: vi.fn() }));
vi.mock('../core/navigation/index.ts', async (original) => ({ ...(await original<object>()), navigateTo: navigation.navigateTo }));

const SERVER = 'srv-1';
const CHANNEL = 'voice-1';
const VOICE = bOr(bOr(bOr(PERMISSIONS.VIEW_CHANNELS, PERMISSIONS.CONNECT), bOr(PERMISSIONS.SPEAK, PERMISSIONS.USE_CAMERA)), bOr(PERMISSIONS.SCREEN_SHARE, PERMISSIONS.USE_VOICE_ACTIVITY));
const without = (set: number, bit: number) => Number(BigInt(set) & ~BigInt(bit));

/** The permission store's cached set of the server, with a new cache version as the store's own writes do. */
function setServerPermissions(set: number): void {
  permissionState.bulkPermissionCache[SERVER] = { data: { permissions: { server: set, channels: {} }, channels_count: 0 }, timestamp: Date.now() };
  permissionState._permCacheVersion += 1;
}

const settle = () => vi.advanceTimersByTimeAsync(10);

let effects: { [K in keyof PermissionEffects]: ReturnType<typeof vi.fn> };

beforeEach(() => {
  activateBaseLocale();
  vi.useFakeTimers();
  vi.clearAllMocks();
  resetMediaState();
  clearDevice();
  forgetModeratorFlags();
  delete permissionState.bulkPermissionCache[SERVER];
  effects = {
    setMicrophoneMuted: vi.fn(async () => {}),
    disableCamera: vi.fn(async () => {}),
    disableScreenShare: vi.fn(async () => {}),
    enablePushToTalk: vi.fn(async () => {}),
    requestVoiceDisconnect: vi.fn(async () => {}),
    cleanupRoom: vi.fn(async () => {}),
  };
  setPermissionEffects(effects as unknown as PermissionEffects);
});

afterEach(() => {
  stopPermissionWatch();
  setPermissionEffects(null);
  vi.useRealTimers();
});

describe('the permission watch', () => {
  it.each([
    ['not muted by hand: granting speak unmutes', false, false],
    ['muted by hand: granting speak keeps the microphone muted', true, true],
  ])('speak revoked then granted unmutes only if not hand-muted (%s)', async (_name, handMuted, mutedAfter) => {
    if (handMuted) Object.assign(voiceMediaState, { selfMute: true, hasUserSetMute: true });
    setServerPermissions(VOICE);
    await startPermissionWatch(SERVER, CHANNEL);
    expect(getCurrentPermissions()).toMatchObject({ canSpeak: true });

    setServerPermissions(without(VOICE, PERMISSIONS.SPEAK));
    await settle();
    expect(voiceMediaState).toMatchObject({ permissionMuted: true, selfMute: true });
    expect(effects.setMicrophoneMuted).toHaveBeenLastCalledWith(true);
    expect(await canSpeakInCurrentChannel()).toBe(false);

    effects.setMicrophoneMuted.mockClear();
    setServerPermissions(VOICE);
    await settle();
    expect(voiceMediaState).toMatchObject({ permissionMuted: false, selfMute: mutedAfter });
    expect(effects.setMicrophoneMuted.mock.calls).toEqual(mutedAfter ? [] : [[false]]);
  });

  it('joins muted where speaking is denied, blocks camera and screen, forces push-to-talk, and lifts the blocks when given back', async () => {
    voiceMediaState.selfVideo = true;
    setServerPermissions(without(without(without(without(VOICE, PERMISSIONS.SPEAK), PERMISSIONS.USE_CAMERA), PERMISSIONS.SCREEN_SHARE), PERMISSIONS.USE_VOICE_ACTIVITY));
    await startPermissionWatch(SERVER, CHANNEL);
    expect(voiceMediaState).toMatchObject({ permissionMuted: true, selfMute: true, selfVideo: false, permissionCameraBlocked: true, permissionScreenShareBlocked: true, permissionForcePTT: true });
    expect(effects.disableCamera).toHaveBeenCalledOnce();
    expect(effects.enablePushToTalk).toHaveBeenCalledOnce();

    setServerPermissions(VOICE);
    await settle();
    expect(voiceMediaState).toMatchObject({ permissionMuted: false, permissionCameraBlocked: false, permissionScreenShareBlocked: false, permissionForcePTT: false });
  });

  it('a lost connect right toasts, leaves voice and stops watching', async () => {
    setServerPermissions(VOICE);
    await startPermissionWatch(SERVER, CHANNEL);
    setServerPermissions(without(VOICE, PERMISSIONS.CONNECT));
    await settle();
    expect(toast).toHaveBeenCalledWith('You were disconnected — voice channel access revoked', { icon: '🔌', duration: 5000 });
    expect(effects.requestVoiceDisconnect).toHaveBeenCalledOnce();
    expect(permissionWatchTarget()).toBeNull();

    // A failing leave still takes the room down.
    effects.requestVoiceDisconnect.mockRejectedValueOnce(new Error('offline'));
    setServerPermissions(VOICE);
    await startPermissionWatch(SERVER, CHANNEL);
    setServerPermissions(without(VOICE, PERMISSIONS.CONNECT));
    await settle();
    expect(effects.cleanupRoom).toHaveBeenCalledOnce();
  });

  it('a direct call never watches: every check answers true', async () => {
    const stop = followDeviceCall();
    setServerPermissions(0);
    Object.assign(callState.device, { isInCall: true, currentCallId: 'dm-call', currentCall: { id: 'dm-call', callType: 'dm', context: { recipientId: 'u2' } } });
    await settle();
    expect(permissionWatchTarget()).toBeNull();
    expect(await canSpeakInCurrentChannel()).toBe(true);
    expect(voiceMediaState.permissionMuted).toBe(false);

    // A server channel is watched, and leaving it stops the watch.
    Object.assign(callState.device, { currentCallId: CHANNEL, currentCall: { id: CHANNEL, callType: 'server_channel', context: { serverId: SERVER, channelId: CHANNEL } } });
    await settle();
    expect(permissionWatchTarget()).toEqual({ serverId: SERVER, channelId: CHANNEL });
    clearDevice();
    await settle();
    expect(permissionWatchTarget()).toBeNull();
    stop();
  });
});

describe('moderator actions on this user', () => {
  const record = (flags: { serverMute?: boolean; serverDeaf?: boolean }) => ({ userId: 'me', serverId: SERVER, channelId: CHANNEL, callId: CHANNEL, ...flags });

  it('a first record with serverMute false toasts nothing; later changes apply and toast once each', () => {
    handleModeratorFlags(record({ serverMute: false, serverDeaf: false }));
    expect(toast).not.toHaveBeenCalled();
    expect(voiceMediaState.serverMuted).toBe(false);

    const steps: [{ serverMute?: boolean; serverDeaf?: boolean }, string | null][] = [
      [{ serverMute: true, serverDeaf: false }, 'You have been server muted by an admin'],
      [{ serverMute: true, serverDeaf: false }, null],
      [{ serverMute: true, serverDeaf: true }, 'You have been server deafened by an admin'],
      [{ serverMute: false, serverDeaf: false }, 'You have been server unmuted by an admin'],
    ];
    for (const [flags, text] of steps) {
      vi.mocked(toast).mockClear();
      handleModeratorFlags(record(flags));
      expect(voiceMediaState).toMatchObject({ serverMuted: flags.serverMute, serverDeafened: flags.serverDeaf });
      if (text) expect(toast).toHaveBeenCalledWith(text, { duration: 4000 });
      else expect(toast).not.toHaveBeenCalled();
    }
  });

  it('a move follows to the new channel with its flags, unless it names another call', async () => {
    const join = vi.fn(async () => true);
    setMoveJoin(join);
    const move = { serverId: SERVER, fromChannelId: CHANNEL, fromCallId: CHANNEL, toChannelId: 'voice-2', toCallId: 'voice-2', toChannelName: 'Stage', serverMute: true, serverDeaf: false };

    Object.assign(callState.device, { isInCall: true, currentCallId: 'voice-9' });
    await handleVoiceChannelMove(move);
    expect(join).not.toHaveBeenCalled();

    Object.assign(callState.device, { currentCallId: CHANNEL });
    await handleVoiceChannelMove(move);
    expect(join).toHaveBeenCalledWith({ callId: 'voice-2', serverId: SERVER, channelId: 'voice-2', channelName: 'Stage' });
    expect(voiceMediaState.serverMuted).toBe(true);
    expect(navigation.navigateTo).toHaveBeenCalledWith(`/servers/${SERVER}/channels/voice-2`);
    expect(toast.success).toHaveBeenCalledWith('You were moved to Stage by an admin');

    join.mockResolvedValueOnce(false);
    await handleVoiceChannelMove({ ...move, fromCallId: null, fromChannelId: null, toChannelName: null });
    expect(toast.error).toHaveBeenCalledWith('Moved, but could not join the new voice channel');
    expect(toast.success).toHaveBeenLastCalledWith('You were moved to another channel by an admin');
  });

  it.each([
    [{ error: 'No right' }, 'No right'],
    [{ message: 'Not here' }, 'Not here'],
    [{}, "That moderation action didn't go through"],
  ])('adminActionError %j shows its text', (payload, text) => {
    handleAdminActionError(payload);
    expect(toast.error).toHaveBeenCalledWith(text);
  });
});
