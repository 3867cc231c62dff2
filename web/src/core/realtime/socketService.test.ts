// @vitest-environment node
// The socket service against a real socket.io server in the test process. The
// service's own timers run on a fake clock that the tests move; sockets,
// handshakes and the server keep real time.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeClock } from '../testing/fakeClock.ts';
import { TestRealtimeServer, waitUntil } from '../testing/realtimeServer.ts';
import { SocketService, type SocketServiceOptions } from './socketService.ts';

vi.mock('../auth/session.ts', async (original) => ({ ...(await original<object>()), refreshAccessToken: vi.fn(async () => null) }));

let server: TestRealtimeServer;
let service: SocketService | null = null;

beforeEach(async () => {
  server = new TestRealtimeServer();
  await server.start();
});

afterEach(async () => {
  service?.disconnect();
  service = null;
  await server.stop();
});

/** A heartbeat worker that beats only when the test says so. */
class FakeWorker {
  readonly messages: unknown[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { preventDefault(): void }) => void) | null = null;
  terminated = false;
  postMessage(message: unknown): void {
    this.messages.push(message);
  }
  terminate(): void {
    this.terminated = true;
  }
  beat(): void {
    this.onmessage?.({ data: { type: 'beat' } });
  }
  fail(): void {
    this.onerror?.({ preventDefault() {} });
  }
}

function setup(options: SocketServiceOptions = {}) {
  const clock = new FakeClock();
  const workers: FakeWorker[] = [];
  const routed: { event: string; payload: unknown }[] = [];
  const refreshToken = vi.fn(async () => 'token-2');
  service = new SocketService({
    serverUrl: server.url,
    clock,
    random: () => 0.5, // no jitter: the delays are exact
    getToken: () => 'token-1',
    refreshToken,
    createWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker as unknown as Worker;
    },
    ...options,
  });
  service.setRouter((event, payload) => routed.push({ event, payload }));
  const s = service;
  const routedNames = () => routed.map((entry) => entry.event);
  const authenticated = () => waitUntil(() => s.state.authenticated, 'authentication');
  /** Lets the connection age past the cool-down, so the first retry is not refused by it. */
  const upAWhile = () => clock.advance(5000);
  /** The delay of the pending reconnection, once the socket has noticed it is down. */
  const retryDelay = async () => {
    await waitUntil(() => s.state.nextRetryAt !== null, 'a scheduled reconnection');
    return s.state.nextRetryAt! - clock.now();
  };
  return { s, clock, workers, routed, routedNames, refreshToken, authenticated, upAWhile, retryDelay };
}

describe('connecting', () => {
  it('builds one socket for two connects within the cool-down and authenticates with the current token', async () => {
    const { s, authenticated } = setup();
    expect(s.connect('u1')).toBe(true);
    expect(s.connect('u1')).toBe(false);
    expect(s.state.status).toBe('connecting');
    await authenticated();
    expect(server.connections).toBe(1);
    expect(server.eventsNamed('authenticate').map((entry) => entry.payload)).toEqual([{ jwt: 'token-1', suppressIntents: 0 }]);
    expect(s.state).toMatchObject({ status: 'connected', authenticated: true, attempt: 0, nextRetryAt: null });
  });

  it('after a server restart reconnects at 1, 2 and 4 s and resumes with the last sequence number', async () => {
    const { s, clock, routedNames, authenticated, upAWhile, retryDelay } = setup();
    s.connect('u1');
    await authenticated();
    upAWhile();
    for (let n = 0; n < 56; n += 1) server.publish('CHANNEL_UPDATE', { id: `c${n}` });
    await waitUntil(() => s._lastGlobalSeq === 57, 'the published events'); // the bundle was 1
    const firstSession = s._sessionId;

    await server.stop();
    expect(await retryDelay()).toBe(1000);
    expect(s.state.status).toBe('reconnecting');
    clock.advance(1000);
    expect(await retryDelay()).toBe(2000);
    clock.advance(2000);
    expect(await retryDelay()).toBe(4000);

    await server.start();
    clock.advance(4000);
    await authenticated();
    await waitUntil(() => server.eventsNamed('resume').length === 1, 'the resume');
    expect(server.eventsNamed('resume')[0].payload).toEqual({ jwt: 'token-1', sessionId: firstSession, lastSeq: 57 });
    expect(s.reconnectAttempts).toBe(3);
    expect(s.state).toMatchObject({ status: 'connected', attempt: 3 });
    expect(routedNames()).toContain('SOCKET_RECONNECTED');

    // 30 s of stable authentication clear the attempt count the banner shows.
    clock.advance(30_000);
    expect(s.state.attempt).toBe(0);
  });

  it('keeps its place in a resumed session, so a second drop without new events still resumes it', async () => {
    const { s, clock, authenticated, upAWhile, retryDelay } = setup();
    s.connect('u1');
    await authenticated();
    upAWhile();
    server.publish('CHANNEL_UPDATE', { id: 'c1' });
    await waitUntil(() => s._lastGlobalSeq === 2, 'the event');
    const firstSession = s._sessionId!;

    for (const round of [1, 2]) {
      for (const socket of server.sockets()) socket.conn.close();
      clock.advance(await retryDelay());
      await waitUntil(() => server.eventsNamed('resume').length === round, `resume ${round}`);
      await waitUntil(() => s._sessionId === firstSession, 'the resumed session');
      upAWhile();
    }
    expect(server.eventsNamed('resume').map((entry) => entry.payload)).toEqual([
      { jwt: 'token-1', sessionId: firstSession, lastSeq: 2 },
      { jwt: 'token-1', sessionId: firstSession, lastSeq: 2 },
    ]);
  });

  it('forwards SESSION_FULL_SYNC when the server cannot resume', async () => {
    const { s, clock, routedNames, authenticated, upAWhile, retryDelay } = setup();
    server.resumeAnswer = () => ({ sessionId: 'rt-fresh', fullSync: true });
    s.connect('u1');
    await authenticated();
    upAWhile();
    for (const socket of server.sockets()) socket.conn.close();
    clock.advance(await retryDelay());
    await waitUntil(() => routedNames().includes('SESSION_FULL_SYNC'), 'the full sync');
    expect(s._sessionId).toBe('rt-fresh');
    expect(s._lastGlobalSeq).toBe(0);
  });

  it('waits the delay the server asks for with RECONNECT_REQUIRED', async () => {
    const { s, clock, authenticated, upAWhile, retryDelay } = setup();
    s.connect('u1');
    await authenticated();
    upAWhile();
    server.publish('RECONNECT_REQUIRED', { delay: 5000, reason: 'maintenance' });
    await waitUntil(() => s._lastGlobalSeq === 2, 'the request');
    expect(s.connected).toBe(true);
    for (const socket of server.sockets()) socket.disconnect(true);
    expect(await retryDelay()).toBe(5000);
    clock.advance(5000);
    await waitUntil(() => server.connections === 2, 'the new socket');
  });
});

describe('dead connections and a missing session bundle', () => {
  it('rebuilds the socket 15 s after a heartbeat that is not acknowledged', async () => {
    const { s, clock, workers, authenticated } = setup();
    let acks = 0;
    s.on('heartbeatAck', () => (acks += 1));
    s.connect('u1');
    await authenticated();
    const worker = workers[0];
    expect(worker.messages).toEqual([{ type: 'start', intervalMs: 30_000 }]);

    // An acknowledged beat keeps the socket.
    worker.beat();
    await waitUntil(() => acks === 1, 'the acknowledgement');
    expect(server.eventsNamed('heartbeat')[0].payload).toEqual({ jwt: 'token-1', userId: 'u1', activeServerId: null });
    clock.advance(15_000);
    expect(s._generation).toBe(1);

    server.withholdHeartbeatAck = true;
    worker.beat();
    await waitUntil(() => server.eventsNamed('heartbeat').length === 2, 'the second heartbeat');
    clock.advance(14_999);
    expect(s._generation).toBe(1);
    clock.advance(1);
    expect(s._generation).toBe(2);
    expect(worker.terminated).toBe(true);
    await waitUntil(() => server.connections === 2 && server.sockets().length === 1, 'one new socket');
    await authenticated();
  });

  it('beats from the page, at once and every 30 s, when the worker fails', async () => {
    const { s, clock, workers, authenticated } = setup();
    s.connect('u1');
    await authenticated();
    workers[0].fail();
    await waitUntil(() => server.eventsNamed('heartbeat').length === 1, 'the beat at once');
    await waitUntil(() => s.state.authenticated, 'still authenticated');
    clock.advance(30_000);
    await waitUntil(() => server.eventsNamed('heartbeat').length === 2, 'the next beat');
  });

  it('re-requests a withheld bundle at 20, 40 and 60 s and reports SESSION_READY_FAILED at 80 s', async () => {
    server.withholdSessionReady = true;
    const { s, clock, routed, authenticated } = setup();
    s.connect('u1');
    await authenticated();
    for (const attempts of [1, 2, 3]) {
      clock.advance(20_000);
      await waitUntil(() => server.eventsNamed('request_session_ready').length === attempts, `request ${attempts}`);
    }
    expect(server.eventsNamed('request_session_ready')[0].payload).toBeUndefined();
    expect(routed.some((entry) => entry.event === 'SESSION_READY_FAILED')).toBe(false);
    clock.advance(20_000);
    expect(routed.filter((entry) => entry.event === 'SESSION_READY_FAILED')).toEqual([
      { event: 'SESSION_READY_FAILED', payload: { reason: 'timeout' } },
    ]);
    clock.advance(60_000);
    expect(server.eventsNamed('request_session_ready')).toHaveLength(3);
  });

  it('answers a server ping with its acknowledgement, a pong and a heartbeat', async () => {
    const { s, clock, authenticated } = setup();
    s.connect('u1');
    await authenticated();
    const acked = new Promise((resolve) => server.sockets()[0].emit('ping', { timestamp: 1 }, resolve));
    expect(await acked).toEqual({ pong: true, userId: 'u1', timestamp: clock.now() });
    await waitUntil(() => server.eventsNamed('pong').length === 1 && server.eventsNamed('heartbeat').length === 1, 'pong');
    expect(server.eventsNamed('pong')[0].payload).toEqual({ jwt: 'token-1', userId: 'u1', timestamp: clock.now() });
  });
});

describe('authentication refused', () => {
  it('refreshes the token once and authenticates again with the new one', async () => {
    server.refusedTokens.add('token-1');
    const { s, refreshToken, authenticated } = setup();
    s.connect('u1');
    await authenticated();
    expect(refreshToken).toHaveBeenCalledTimes(1);
    expect(server.eventsNamed('authenticate').map((entry) => (entry.payload as { jwt: string }).jwt)).toEqual(['token-1', 'token-2']);
  });

  it('stays connected but unauthenticated when the refreshed token is refused too', async () => {
    server.refusedTokens.add('token-1').add('token-2');
    const { s, workers, refreshToken } = setup();
    s.connect('u1');
    await waitUntil(() => server.eventsNamed('authenticate').length === 2, 'the second authentication');
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(refreshToken).toHaveBeenCalledTimes(1);
    expect(s.state).toMatchObject({ status: 'connected', authenticated: false, nextRetryAt: null });
    expect(workers).toHaveLength(0);
  });
});

describe('events from the server', () => {
  it('forwards table events by their wire name, folds avatars and keeps the highest sequence number', async () => {
    const { s, routed, authenticated } = setup();
    s.connect('u1');
    await authenticated();
    server.send('MESSAGE_CREATE', { id: 'm1', userAvatarUrl: 'https://cdn.test/b.png', _seq: 7 });
    server.send('TYPING_START', { userId: 'u2', userAvatar: 'https://cdn.test/a.png' });
    server.send('VOICE_STATE_SYNC', { serverId: 's1', states: { c1: { u2: { userAvatarUrl: 'https://cdn.test/v.png' } } } });
    server.send('message:thread_attached', { messageId: 'm1', _seq: 5 });
    server.send('voiceError', { code: 'X' });
    server.send('USER_UPDATE', { id: 'u2', avatarUrl: 'https://cdn.test/keep.png', userAvatar: 'https://cdn.test/old.png' });
    await waitUntil(() => routed.some((entry) => entry.event === 'USER_UPDATE'), 'the last event');

    expect(routed.slice(1)).toEqual([
      { event: 'MESSAGE_CREATE', payload: { id: 'm1', avatarUrl: 'https://cdn.test/b.png', _seq: 7 } },
      { event: 'TYPING_START', payload: { userId: 'u2', userAvatar: 'https://cdn.test/a.png', avatarUrl: 'https://cdn.test/a.png' } },
      {
        event: 'VOICE_STATE_SYNC',
        payload: { serverId: 's1', states: { c1: { u2: { avatarUrl: 'https://cdn.test/v.png' } } } },
      },
      { event: 'message:thread_attached', payload: { messageId: 'm1', _seq: 5 } },
      { event: 'USER_UPDATE', payload: { id: 'u2', avatarUrl: 'https://cdn.test/keep.png' } },
    ]);
    expect(routed[0].event).toBe('SESSION_READY');
    expect(s._lastGlobalSeq).toBe(7);
  });

  it('gives a listener registered before the first connection the events of every connection, once each', async () => {
    const { s, clock, authenticated, upAWhile, retryDelay } = setup();
    const heard: unknown[] = [];
    const listener = (payload: unknown) => heard.push(payload);
    s.on('voiceError', listener);
    s.on('voiceError', listener);
    s.connect('u1');
    await authenticated();
    server.send('voiceError', { n: 1 });
    await waitUntil(() => heard.length === 1, 'the first event');
    upAWhile();
    for (const socket of server.sockets()) socket.conn.close();
    clock.advance(await retryDelay());
    await authenticated();
    server.send('voiceError', { n: 2 });
    await waitUntil(() => heard.length === 2, 'the second event');
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(heard).toEqual([{ n: 1 }, { n: 2 }]);
  });
});

describe('sending', () => {
  it('adds the token to every payload and drops events while disconnected', async () => {
    const { s, authenticated } = setup();
    expect(s.emit('startTyping', { channelId: 'c1' })).toBe(false);
    s.connect('u1');
    await authenticated();
    expect(s.emit('startTyping', { channelId: 'c1' })).toBe(true);
    s.emit('gameStateUpdate', 'plain text');
    s.emit('voiceStateUpdate', { jwt: 'own', callId: 'k' });
    s.setActiveServer('s9');
    await waitUntil(() => server.eventsNamed('setActiveServer').length === 1, 'the events');
    expect(server.received.slice(-4).map(({ event, payload }) => [event, payload])).toEqual([
      ['startTyping', { jwt: 'token-1', channelId: 'c1' }],
      ['gameStateUpdate', { jwt: 'token-1', data: 'plain text' }],
      ['voiceStateUpdate', { jwt: 'own', callId: 'k' }],
      ['setActiveServer', { serverId: 's9' }],
    ]);
  });

  it('settles emitAsync by the acknowledgement, its error, or a 10 s time-out', async () => {
    const { s, clock, authenticated } = setup();
    await expect(s.emitAsync('voiceForceReset')).rejects.toThrow('Not connected');
    s.connect('u1');
    await authenticated();
    const socket = server.sockets()[0];
    socket.on('voiceForceReset', (_payload: unknown, ack: (answer: unknown) => void) => ack({ ok: true, cleared: ['k1'] }));
    socket.on('failing', (_payload: unknown, ack: (answer: unknown) => void) => ack({ error: 'x' }));
    await expect(s.emitAsync('voiceForceReset')).resolves.toEqual({ ok: true, cleared: ['k1'] });
    await expect(s.emitAsync('failing')).rejects.toThrow('x');
    const silent = s.emitAsync('silent');
    clock.advance(10_000);
    await expect(silent).rejects.toThrow('Socket emit timeout');
  });
});
