// The voice and call stores fed through their processors: late and misplaced records, direct
// calls, ringing lists, a sync without the device's call, the mute and deafen rules, and the
// sync of the local flags to the back end with its context drop, retries and confirmations.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import toast from 'react-hot-toast';
import { activateBaseLocale } from '../settings/i18n.ts';
import type { Processor } from '../core/router/index.ts';
import { callState, clearDevice, setCurrentUserId } from './callStore.ts';
import { registerCallProcessors, registerVoiceProcessors, setDeviceHooks } from './processors.ts';
import { clearVoiceState, getChannelParticipants, voiceState } from './voiceStore.ts';
import { applyPermissionMute, resetMediaState, toggleSelfDeaf, toggleSelfMute, voiceMediaState } from './voiceMediaState.ts';
import { VoiceStateSyncManager } from './voiceStateSync.ts';

vi.mock('react-hot-toast', () => {
  const fn = Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn() });
  return { default: fn };
});

function router() {
  const handlers = new Map<string, Processor[]>();
  const r = { on: (event: string, handler: Processor) => handlers.set(event, [...(handlers.get(event) ?? []), handler]) };
  registerCallProcessors(r);
  registerVoiceProcessors(r);
  return (event: string, payload: unknown) => handlers.get(event)?.forEach((handler) => handler(payload, {}));
}

const users = (serverId: string, channelId: string) => Object.keys(getChannelParticipants(serverId, channelId));

beforeEach(() => {
  activateBaseLocale();
  clearVoiceState();
  resetMediaState();
  clearDevice();
  callState.activeCalls = {};
  callState.incomingCalls = {};
  callState.pendingRinging = {};
  callState.ignoredCallIds = {};
  setCurrentUserId('me');
});

afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
});

describe('voice states', () => {
  it('keeps users where the newest record puts them', () => {
    const dispatch = router();
    dispatch('VOICE_STATE_UPDATE', { userId: 'u1', serverId: 's1', channelId: 'c1', version: 2, timestamp: 200 });
    dispatch('VOICE_STATE_UPDATE', { userId: 'u1', serverId: 's1', channelId: 'c2', version: 3, timestamp: 300 });
    // A late record of the old place (lower version, older time) does not move the user back.
    dispatch('VOICE_STATE_UPDATE', { userId: 'u1', serverId: 's1', channelId: 'c1', version: 2, timestamp: 200 });
    expect([users('s1', 'c1'), users('s1', 'c2')]).toEqual([[], ['u1']]);
    // A removal from the channel the user already left does not remove them from the new one.
    dispatch('VOICE_STATE_UPDATE', { userId: 'u1', serverId: 's1', channelId: 'c1', _remove: true });
    expect(users('s1', 'c2')).toEqual(['u1']);
    expect(voiceState.voiceStates.s1.c1).toBeUndefined();
    // A direct call's record lands under "DM" and the call id.
    dispatch('VOICE_STATE_UPDATE', { userId: 'u2', callId: 'call-9', serverMute: true });
    expect(getChannelParticipants('DM', 'call-9').u2).toMatchObject({ serverMuted: true });
    // A bulk sync rebuilds one server: old users keep their order, new ones by time then id.
    dispatch('VOICE_STATE_SYNC', { serverId: 's1', states: { c2: { u3: { userId: 'u3', timestamp: 5 }, u1: { userId: 'u1', timestamp: 9 }, u0: { userId: 'u0' } } } });
    expect(users('s1', 'c2')).toEqual(['u1', 'u3', 'u0']);
    expect(voiceState.userLocations.u0).toEqual({ serverId: 's1', channelId: 'c2' });
    clearVoiceState();
    expect(voiceState.voiceStates).toEqual({});
  });
});

describe('call records', () => {
  it('follows create, update, delete and sync, ringing this user unless ignored', () => {
    const dispatch = router();
    dispatch('CALL_CREATE', { callId: 'k1', callType: 'dm', initiatorId: 'a', dmRecipientId: 'me', ringing: ['me'] });
    expect(Object.keys(callState.incomingCalls)).toEqual(['k1']);
    expect(callState.dmCallsByPair['a_me']).toBe('k1');
    // An update without `ringing` keeps the pending list; an empty one clears it and the incoming entry.
    dispatch('CALL_UPDATE', { callId: 'k1', status: 'active' });
    expect(callState.pendingRinging.k1).toEqual(['me']);
    dispatch('CALL_UPDATE', { callId: 'k1', ringing: [] });
    expect([callState.pendingRinging.k1, callState.incomingCalls.k1]).toEqual([undefined, undefined]);
    dispatch('CALL_DELETE', { id: 'k1' });
    expect([callState.activeCalls.k1, callState.dmCallsByPair['a_me']]).toEqual([undefined, undefined]);
  });

  it('ends the device call a sync no longer holds, unless the device is joining it', () => {
    const dispatch = router();
    const resetDevice = vi.fn(() => clearDevice());
    setDeviceHooks({ resetDevice, reconnect: vi.fn() });
    Object.assign(callState.device, { currentCallId: 'c1', currentCall: { id: 'c1', context: { serverId: 's1', channelId: 'c1' } }, isJoining: true, _joiningCallId: 'c1' });
    dispatch('CALL_SYNC', { calls: [] });
    expect(resetDevice).not.toHaveBeenCalled();
    Object.assign(callState.device, { isJoining: false, _joiningCallId: null, isInCall: true });
    const ended = vi.fn();
    window.addEventListener('callEnded', ended);
    dispatch('CALL_SYNC', { calls: [{ callId: 'other' }] });
    window.removeEventListener('callEnded', ended);
    expect(resetDevice).toHaveBeenCalledTimes(1);
    expect(ended.mock.calls[0][0].detail).toEqual({ callId: 'c1', reason: 'ended_while_disconnected' });
    expect(toast).toHaveBeenCalledWith('Call ended while you were disconnected', { icon: 'ℹ️' });
  });

  it('names the end of a call by its reason', () => {
    const dispatch = router();
    setDeviceHooks({ resetDevice: () => clearDevice(), reconnect: vi.fn() });
    const table: [string, string][] = [
      ['peer_left', 'Call ended'],
      ['solo_timeout', 'Call ended — no one else joined'],
      ['no_answer', 'No answer'],
      ['all_declined', 'Call declined'],
      ['initiator_cancelled', 'Call cancelled'],
      ['initiator_never_joined', "Call ended — the caller didn't connect"],
      ['something_new', 'Call ended'],
    ];
    for (const [reason, text] of table) {
      Object.assign(callState.device, { currentCallId: 'k', isInCall: true, currentCall: { id: 'k' } });
      dispatch('CALL_ENDED', { callId: 'k', reason });
      expect(vi.mocked(toast).mock.lastCall, reason).toEqual([text, { icon: 'ℹ️' }]);
      expect(callState.device.currentCallId).toBeNull();
    }
  });
});

describe('mute and deafen rules', () => {
  it.each([
    ['deafen while muted, then undeafen: still muted', () => toggleSelfMute(), () => {}, true],
    ['deafen while unmuted, then undeafen: unmuted', () => {}, () => {}, false],
    ['undeafen while the channel denies speaking: still muted', () => {}, () => applyPermissionMute(true), true],
  ])('%s', (_name, before, during, muted) => {
    before();
    toggleSelfDeaf();
    expect(voiceMediaState).toMatchObject({ selfDeaf: true, selfMute: true });
    during();
    toggleSelfDeaf();
    expect(voiceMediaState.selfDeaf).toBe(false);
    expect(voiceMediaState.selfMute).toBe(muted);
  });
});

describe('local flag sync', () => {
  const flush = () => new Promise<void>((resolve) => queueMicrotask(resolve));

  it('sends one record at a time, confirms it, and sends nothing for toggles back to the delivered state', async () => {
    const send = vi.fn();
    const sync = new VoiceStateSyncManager(send);
    sync.setContext({ callId: 'c1', channelId: 'c1', serverId: 's1', connectionId: 1 });
    sync.change({ selfMute: true, selfDeaf: false, selfVideo: false, selfStream: false });
    await flush();
    expect(send).toHaveBeenCalledWith('voiceStateUpdate', { selfMute: true, selfDeaf: false, selfVideo: false, selfStream: false, callId: 'c1' });
    const flags = { selfDeaf: false, selfVideo: false, selfStream: false };
    sync.change({ ...flags, selfMute: false });
    await flush();
    expect(send).toHaveBeenCalledTimes(1);
    sync.change({ ...flags, selfMute: true });
    sync.confirm({ selfMute: true, selfDeaf: false, selfVideo: false, selfStream: false });
    await flush();
    expect(send).toHaveBeenCalledTimes(1);
    expect(sync.snapshot()).toMatchObject({ pending: null, inFlight: null, delivered: { selfMute: true } });
  });

  it('drops a record sent for an older context, and retries twice before giving up', async () => {
    vi.useFakeTimers();
    const send = vi.fn();
    const sync = new VoiceStateSyncManager(send);
    sync.setContext({ callId: 'c1', channelId: 'c1', serverId: 's1', connectionId: 1 });
    sync.change({ selfMute: true });
    await flush();
    sync.setContext({ callId: 'c2', channelId: 'c2', serverId: 's1', connectionId: 2 });
    expect(sync.snapshot().inFlight).toBeNull();
    // Its confirmation arriving late for the old context does not mark anything delivered.
    sync.confirm({ selfMute: false });
    sync.change({ selfVideo: true });
    await flush();
    expect(send.mock.lastCall).toEqual(['voiceStateUpdate', { selfVideo: true, callId: 'c2' }]);
    for (let i = 0; i < 3; i++) {
      await vi.advanceTimersByTimeAsync(5000);
    }
    expect(send).toHaveBeenCalledTimes(4);
    expect(sync.snapshot()).toMatchObject({ inFlight: null, delivered: null, retries: 2 });
  });
});
