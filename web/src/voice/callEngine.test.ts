// The call engine, the connection attempts and the call actions on the fake room: grants, late
// events and results of older rooms and attempts, server-final and network disconnects, joins that
// fail, the reconnect budget, and the tables of errors, share options, gains and cues.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import toast from 'react-hot-toast';
import { Track } from 'livekit-client';
import { activateBaseLocale } from '../settings/i18n.ts';
import { authState } from '../core/auth/index.ts';
import './wiring.ts';
import { callState, clearDevice } from './callStore.ts';
import { clearCallIntent, createCall, getActiveCalls, joinCall, leaveCall, requestVoiceChannel, resetDeviceState } from './actions.ts';
import { resetConnectionState, startConnection, supersedeInFlight } from './connection.ts';
import { classifyConnectError, describeDisconnectReason } from './errorTaxonomy.ts';
import { callEngine, cleanup, connectToRoom, initializeRoom, livekitState, screenShareOptions, setRoomConstructor } from './room.ts';
import { beginFallback, reconnectState, resetState as resetReconnect, retryFallback, setReconnectCallback } from './reconnect.ts';
import { signallingClient } from './signalling.ts';
import { settingsState } from './settings.ts';
import { cueAllowed, participantGain, SpeechNoticeGate } from './audio.ts';
import { resetMediaState } from './voiceMediaState.ts';
import { connectError, FakeRoom } from './fake/FakeRoom.ts';
import { attemptVoiceReconnect } from './actions.ts';

vi.mock('react-hot-toast', () => {
  const fn = Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn() });
  return { default: fn };
});

const api = vi.hoisted(() => ({ apiFetch: vi.fn(async (): Promise<unknown> => ({})) }));
vi.mock('../core/api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));

/** A token the fake room reads: identity and grants in the payload. */
function token(userId: string, room: string, sources = ['microphone', 'camera', 'screen_share', 'screen_share_audio']): string {
  const body = btoa(JSON.stringify({ sub: userId, name: userId, video: { room, roomJoin: true, canPublish: true, canPublishSources: sources } }));
  return `x.${body.replace(/=+$/, '')}.y`;
}

let grants: Record<string, string[]> = {};
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const currentRoom = () => livekitState.room as unknown as FakeRoom;

beforeEach(async () => {
  activateBaseLocale();
  (globalThis as { RTCPeerConnection?: unknown }).RTCPeerConnection = function RTCPeerConnection() {};
  authState.user = { $id: 'me', id: 'me' } as never;
  setRoomConstructor((options) => new FakeRoom(options));
  grants = {};
  vi.spyOn(signallingClient, 'voiceConnect').mockImplementation(async (callId: string) => {
    if (callId === 'full') throw Object.assign(new Error('This voice channel is full.'), { code: 'VOICE_CHANNEL_FULL' });
    return { callId, token: token('me', `call-${callId}`, grants[callId]), endpoint: 'ws://127.0.0.1:1', connectionId: `conn-${callId}`, region: { id: 'local', name: 'Local' } };
  });
  vi.spyOn(signallingClient, 'voiceDisconnect').mockImplementation(() => {});
  vi.spyOn(signallingClient, 'connect').mockResolvedValue();
  resetConnectionState();
  resetReconnect();
  clearDevice();
  resetMediaState();
});

afterEach(async () => {
  resetDeviceState();
  await cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.mocked(toast.error).mockClear();
  vi.mocked(toast).mockClear();
  api.apiFetch.mockReset();
  api.apiFetch.mockImplementation(async () => ({}));
});

const channel = (id: string) => ({ callId: id, serverId: 's1', channelId: id, channelName: id });

describe('the media engine', () => {
  it('is loaded by the first room, which is the engine\'s own', async () => {
    setRoomConstructor(null);
    const room = await initializeRoom('ws://127.0.0.1:1', token('me', 'call-first'), null);
    const engine = await import('livekit-client');
    expect(room).toBeInstanceOf(engine.Room);
    expect(livekitState.room).toBe(room);
  });
});

describe('the engine on the fake room', () => {
  it('publishes the microphone when granted, and stays muted without a toast when not', async () => {
    expect(await joinCall('c1', { context: { serverId: 's1', channelId: 'c1' } })).toBe(true);
    expect(callState.livekit.region).toEqual({ id: 'local', name: 'Local' });
    await sleep(400);
    expect(livekitState.isMuted).toBe(false);
    expect(currentRoom().localParticipant.isMicrophoneEnabled).toBe(true);

    resetDeviceState();
    await sleep(0);
    resetConnectionState();
    grants.c2 = ['camera'];
    expect(await joinCall('c2', { context: { serverId: 's1', channelId: 'c2' } })).toBe(true);
    await sleep(400);
    expect(livekitState.isMuted).toBe(true);
    expect(currentRoom().localParticipant.getTrackPublication(Track.Source.Microphone)).toBeUndefined();
    expect(toast.error).not.toHaveBeenCalled();
  });

  it("ignores an event of a room that a newer one replaced", async () => {
    const first = new FakeRoom();
    await initializeRoom('ws://x', token('me', 'call-a'), 'call-a', first);
    const second = new FakeRoom();
    await initializeRoom('ws://x', token('me', 'call-b'), 'call-b', second);
    await connectToRoom();
    const before = livekitState.participantCount;
    first.addParticipant('ghost');
    first.dropConnection(4);
    expect(livekitState.participantCount).toBe(before);
    expect(livekitState.connectionState).toBe('connected');
    second.addParticipant('real');
    expect(livekitState.participantCount).toBe(2);
  });

  it('drops the screen share audio when the share stops', async () => {
    await joinCall('c1', { context: { serverId: 's1', channelId: 'c1' } });
    const room = currentRoom();
    const media = callEngine!.services.media as { toggleScreenShare(): Promise<void> };
    await media.toggleScreenShare();
    expect(room.localParticipant.getTrackPublication(Track.Source.ScreenShareAudio)).toBeDefined();
    expect(livekitState.isScreenSharing).toBe(true);
    await media.toggleScreenShare();
    expect(room.localParticipant.getTrackPublication(Track.Source.ScreenShare)).toBeUndefined();
    await vi.waitFor(() => expect(room.localParticipant.getTrackPublication(Track.Source.ScreenShareAudio)).toBeUndefined());
  });

  it.each([
    [4, 'You were removed from the call.', false],
    [5, null, false],
    [99, null, true],
  ])('a disconnect with reason %s: toast %s, reconnecting %s', async (reason, text, reconnecting) => {
    setReconnectCallback(() => new Promise(() => {}));
    await joinCall('c1', { context: { serverId: 's1', channelId: 'c1' } });
    currentRoom().dropConnection(reason);
    if (text) expect(toast.error).toHaveBeenCalledWith(text);
    else expect(toast.error).not.toHaveBeenCalled();
    expect(reconnectState.isReconnecting).toBe(reconnecting);
    expect(callState.device.isInCall).toBe(reconnecting);
    setReconnectCallback(attemptVoiceReconnect);
  });

  it('never contacts the media server without WebRTC', async () => {
    delete (globalThis as { RTCPeerConnection?: unknown }).RTCPeerConnection;
    const room = new FakeRoom();
    const connect = vi.spyOn(room, 'connect');
    await initializeRoom('ws://x', token('me', 'call-a'), 'call-a', room);
    await expect(connectToRoom()).rejects.toThrow(/WebRTC/);
    expect(connect).not.toHaveBeenCalled();
    expect(livekitState).toMatchObject({ errorCode: 'NO_WEBRTC', errorRetryable: false });
  });
});

describe('joins, attempts and the intent', () => {
  it('ends two quick requests in the second channel, and a late first success does not become current', async () => {
    const first = requestVoiceChannel(channel('c1'));
    const second = requestVoiceChannel(channel('c2'));
    const [a, b] = await Promise.all([first, second]);
    expect(b).toBe(true);
    expect(a).toBe(false);
    expect(callState.device).toMatchObject({ currentCallId: 'c2', isInCall: true });
    expect(livekitState.roomName).toBe('call-c2');
  });

  it('answers VOICE_CONNECT_BUSY for a start within a second of the previous one', async () => {
    expect(startConnection('c0', 's1')).not.toBeNull();
    expect(startConnection('c0', 's1')).toBeNull();
    expect(await joinCall('c1', { context: { serverId: 's1', channelId: 'c1' } })).toBe(false);
    expect(toast.error).toHaveBeenCalledWith('Voice is still reconnecting — try again in a moment');
    expect(callState.device.currentCallId).toBeNull();
  });

  it('keeps the device in its channel when joining a full one fails', async () => {
    expect(await requestVoiceChannel(channel('c1'))).toBe(true);
    expect(await requestVoiceChannel(channel('full'))).toBe(false);
    expect(toast.error).toHaveBeenCalledWith('Voice channel is full');
    expect(callState.device).toMatchObject({ currentCallId: 'c1', isInCall: true });
    expect(livekitState.connectionState).toBe('connected');
  });

  it('tells the socket about a leave even when the REST leave fails', async () => {
    expect(await joinCall('dm-1', { context: {} })).toBe(true);
    api.apiFetch.mockRejectedValueOnce(new Error('offline'));
    await leaveCall();
    expect(signallingClient.voiceDisconnect).toHaveBeenCalledWith('dm-1', 'conn-dm-1');
    expect(callState.device.currentCallId).toBeNull();
  });

  it('discards a connect that a newer attempt superseded, and a join that completes after a teardown', async () => {
    FakeRoom.nextPlan = { delayMs: 50 };
    const superseded = joinCall('c1', { context: { serverId: 's1', channelId: 'c1' } });
    await sleep(10);
    const room = FakeRoom.made.at(-1)!;
    supersedeInFlight();
    expect(await superseded).toBe(false);
    expect(room.state).toBe('disconnected');
    expect(callState.device).toMatchObject({ isInCall: false, isJoining: false });

    resetConnectionState();
    FakeRoom.nextPlan = { delayMs: 50 };
    const tornDown = joinCall('c2', { context: { serverId: 's1', channelId: 'c2' } });
    await sleep(10);
    resetDeviceState();
    expect(await tornDown).toBe(false);
    expect(callState.device).toMatchObject({ isInCall: false, currentCallId: null });
    expect(livekitState.room).toBeNull();
  });
});

describe('clearing the call intent', () => {
  it('drops pending credentials, but leaves a connected call in place', async () => {
    Object.assign(callState.device, { isInCall: true, currentCallId: 'c0' });
    callState.livekit.token = 'pending';
    clearCallIntent();
    expect(callState.device.isInCall).toBe(false);
    expect(callState.livekit.token).toBeNull();

    expect(await joinCall('c1', { context: { serverId: 's1', channelId: 'c1' } })).toBe(true);
    clearCallIntent();
    expect(callState.device).toMatchObject({ isInCall: true, currentCallId: 'c1' });
    expect(callState.livekit.token).not.toBeNull();
  });
});

describe('creating calls and reading them', () => {
  it('joins an existing call, needs none for a server channel, and parses context sent as text', async () => {
    expect(await createCall('server_channel', { serverId: 's1', channelId: 'c9' })).toMatchObject({ id: 'c9', needsJoin: false });
    expect(api.apiFetch).not.toHaveBeenCalled();
    api.apiFetch.mockResolvedValueOnce(new Response(JSON.stringify({ id: 'k1' }), { status: 201 }));
    expect(await createCall('dm', { recipientId: 'u2' })).toMatchObject({ id: 'k1', needsJoin: false, context: { recipientId: 'u2' } });
    api.apiFetch.mockResolvedValueOnce(new Response(JSON.stringify({ id: 'k1' }), { status: 200 }));
    expect(await createCall('dm', { recipientId: 'u2' })).toMatchObject({ id: 'k1', needsJoin: true });
    api.apiFetch.mockResolvedValueOnce({ calls: [{ id: 'k1', createdAt: 5, context: '{"recipientId":"u2","recipientName":"Ann"}', config: '{"isVideo":false}' }] });
    expect(await getActiveCalls()).toEqual([expect.objectContaining({ callId: 'k1', startedAt: 5, recipientId: 'u2', recipientName: 'Ann', isVideo: false, participantIds: [] })]);
    api.apiFetch.mockRejectedValueOnce(new Error('down'));
    expect(await getActiveCalls()).toEqual([]);
  });
});

describe('the reconnect controller', () => {
  it('parks while offline, fails when the budget is spent, and starts a fresh budget on retry', async () => {
    vi.useFakeTimers();
    const attempt = vi.fn(async () => {
      throw new Error('still down');
    });
    setReconnectCallback(attempt);
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    beginFallback('NETWORK');
    expect(attempt).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(300_000);
    expect(reconnectState).toMatchObject({ isReconnecting: true, hasFailed: false });
    online.mockReturnValue(true);
    window.dispatchEvent(new Event('online'));
    expect(attempt).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(130_000);
    expect(reconnectState).toMatchObject({ isReconnecting: false, hasFailed: true, error: 'still down' });
    const spent = attempt.mock.calls.length;
    expect(spent).toBeGreaterThan(3);
    retryFallback();
    expect(attempt).toHaveBeenCalledTimes(spent + 1);
    expect(reconnectState).toMatchObject({ isReconnecting: true, hasFailed: false });
    resetReconnect();
    setReconnectCallback(attemptVoiceReconnect);
  });
});

describe('tables', () => {
  it('classifies connect failures and disconnect reasons', async () => {
    expect((await Promise.all([0, 1, 2, 3, 4, 5].map(connectError))).map((error) => classifyConnectError(error).code)).toEqual([
      'NOT_ALLOWED',
      'SERVER_UNREACHABLE',
      'INTERNAL',
      'CANCELLED',
      'CANCELLED',
      'TIMEOUT',
    ]);
    expect(classifyConnectError(new Error('odd'))).toMatchObject({ code: 'UNKNOWN', retryable: true });
    const table: [number, string, boolean, boolean][] = [
      [4, 'REMOVED', false, true],
      [2, 'MOVED_DEVICE', false, true],
      [5, 'CALL_ENDED', true, true],
      [10, 'CALL_ENDED', true, true],
      [1, 'SELF_INITIATED', true, true],
      [12, 'SELF_INITIATED', true, true],
      [7, 'NETWORK', true, false],
    ];
    for (const [reason, code, silent, serverFinal] of table) expect(describeDisconnectReason(reason), String(reason)).toMatchObject({ code, silent, serverFinal });
  });

  it('sizes screen shares by resolution, frame rate and optimisation', () => {
    const table: [string, number | undefined, boolean, number, boolean][] = [
      ['720p', 15, false, 1_500_000, true],
      ['1080p', undefined, false, 5_000_000, true],
      ['1440p', 60, false, 8_000_000, true],
      ['4K', 30, false, 14_000_000, false],
      ['2160p', 30, true, 21_000_000, false],
      ['weird', 30, true, 7_500_000, true],
    ];
    for (const [resolution, frameRate, optimise, bitrate, constrained] of table) {
      Object.assign(settingsState.videoSettings, { screenShareResolution: resolution, screenShareFrameRate: frameRate, screenShareOptimizeForVideo: optimise });
      const options = screenShareOptions(settingsState);
      expect(options.publish.screenShareEncoding, resolution).toEqual({ maxBitrate: bitrate, maxFramerate: frameRate ?? 30 });
      expect(options.capture.resolution !== undefined, resolution).toBe(constrained);
      expect(options.capture.contentHint).toBe(optimise ? 'motion' : 'detail');
    }
  });

  it('computes gains and gates cues', () => {
    expect(participantGain(100, 0, false)).toBe(0);
    expect(participantGain(50, 50, false)).toBe(0.25);
    expect(participantGain(100, 150, false)).toBe(1);
    expect(participantGain(100, 100, true)).toBe(0);
    const on = { enabled: true, joinLeave: true, muteUnmute: true, volume: 80 };
    const cases: [Parameters<typeof cueAllowed>[0], typeof on, boolean, boolean][] = [
      ['join', on, false, true],
      ['join', { ...on, joinLeave: false }, false, false],
      ['mute', { ...on, muteUnmute: false }, false, false],
      ['unmute', { ...on, enabled: false }, false, false],
      ['deafen', on, true, true],
      ['leave', on, true, false],
    ];
    for (const [cue, sound, deaf, allowed] of cases) expect(cueAllowed(cue, sound, deaf), `${cue}`).toBe(allowed);
  });

  it('gives one speech notice per 30 seconds of sustained speech', () => {
    const gate = new SpeechNoticeGate();
    const notices: number[] = [];
    for (let now = 0; now <= 70_000; now += 200) if (gate.sample(40, now)) notices.push(now);
    expect(notices).toEqual([1600, 31800, 62000]);
    expect(gate.sample(10, 70_200)).toBe(false);
  });
});
