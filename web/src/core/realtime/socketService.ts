// The page's one realtime connection (`socketService`). It connects when a
// user is signed in, authenticates with the access token (refreshing it once
// when the server refuses it), keeps the connection alive with heartbeats
// paced by a worker, rebuilds a connection that stops acknowledging them,
// re-requests the session bundle when it does not come, resumes the event
// stream after a reconnection with the last sequence number, reconnects with
// its own back-off (the library's reconnection is off), and hands every event
// of the realtime table to one routing callback (the event router). Features
// also subscribe through `on` and send through `emit` / `emitAsync`, which
// add the access token to every payload.
//
// Every socket gets a new generation; its handlers and timers check it, so
// late events and timers of a replaced socket never act on the new one.
//
// `socketState` (the `state` of the service) is what views read, e.g. the
// shell's connection banner, through valtio (`useSnapshot(socketState)` or
// `useSocketState()`):
//   status       "disconnected" (no user: signed out, nothing is retried),
//                "connecting"   (first connection for the user in progress),
//                "connected"    (the socket is up; see `authenticated`),
//                "reconnecting" (the connection was lost or never came up:
//                                a retry is pending or running)
//   authenticated  the server accepted the socket's token
//   attempt        sockets built by reconnection since the connection was
//                  last stable for 30 s (0 when stable)
//   nextRetryAt    when the pending retry starts (ms since the epoch), or null
import { io, type ManagerOptions, type Socket, type SocketOptions } from 'socket.io-client';
import { proxy, useSnapshot } from 'valtio';
import { authState } from '../auth/index.ts';
import { refreshAccessToken } from '../auth/index.ts';
import { buildSettings } from '../buildSettings.ts';
import { logger } from '../logger.ts';
import { resyncPresenceSnapshot } from '../people/index.ts';
import { onSignIn, onSignOut } from '../lifecycle/index.ts';
import { ReconnectBackoff } from './reconnectBackoff.ts';
import { isSocketEvent, SOCKET_EVENTS, type SocketEventName } from './socketEvents.ts';

const log = logger('Socket');

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- socket.io listeners take what the server sends
export type SocketListener = (...args: any[]) => void;
export type SocketRouter = (event: SocketEventName, payload: unknown) => void;
export type SocketStatus = 'disconnected' | 'connecting' | 'connected' | 'reconnecting';

export interface SocketStateView {
  status: SocketStatus;
  authenticated: boolean;
  attempt: number;
  nextRetryAt: number | null;
}

/** The service's timers and time; tests pass a clock they drive themselves. */
export interface SocketClock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

type Timer = ReturnType<typeof globalThis.setTimeout>;

const systemClock: SocketClock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as Timer),
  setInterval: (run, ms) => globalThis.setInterval(run, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as Timer),
};

export type SocketConnectOptions = Partial<ManagerOptions & SocketOptions>;

export interface SocketServiceOptions {
  serverUrl?: string;
  clock?: SocketClock;
  /** Uniform in [0, 1), for the back-off's jitter. */
  random?: () => number;
  createSocket?: (url: string, options: SocketConnectOptions) => Socket;
  /** The heartbeat worker; null (or a throw) when the platform has none. */
  createWorker?: () => Worker | null;
  /** The current access token. */
  getToken?: () => string | null;
  /** A refreshed access token, or null. */
  refreshToken?: () => Promise<string | null>;
}

function createHeartbeatWorker(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  return new Worker(new URL('./heartbeat.worker.ts', import.meta.url), { type: 'module', name: 'velmor-heartbeat' });
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Events whose payload's avatar fields are folded into `avatarUrl`. */
const AVATAR_EVENTS = new Set<string>([
  SOCKET_EVENTS.USER_UPDATE,
  SOCKET_EVENTS.VOICE_STATE_UPDATE,
  SOCKET_EVENTS.TYPING_START,
  SOCKET_EVENTS.TYPING_STOP,
  SOCKET_EVENTS.MESSAGE_CREATE,
  SOCKET_EVENTS.MESSAGE_UPDATE,
]);

/**
 * `avatarUrl` from `userAvatar`, else `userAvatarUrl`, when it is missing;
 * the source fields are dropped, except `userAvatar` when `keepUserAvatar`
 * (the typing notice reads it).
 */
export function normalizeAvatar(record: unknown, keepUserAvatar = false): void {
  if (!isRecord(record)) return;
  const missing = record.avatarUrl === undefined || record.avatarUrl === null || record.avatarUrl === '';
  if (missing && (record.userAvatar || record.userAvatarUrl)) {
    record.avatarUrl = record.userAvatar || record.userAvatarUrl;
  }
  if (!keepUserAvatar) delete record.userAvatar;
  delete record.userAvatarUrl;
}

/**
 * A voice-state sync: the payload, and every record of `states`, which maps
 * channel ids to maps of user ids to records; both levels are normalised so
 * the users' records get their `avatarUrl` too.
 */
function normalizeVoiceSync(payload: unknown): void {
  normalizeAvatar(payload);
  if (!isRecord(payload) || !isRecord(payload.states)) return;
  for (const entry of Object.values(payload.states)) {
    normalizeAvatar(entry);
    if (isRecord(entry)) for (const record of Object.values(entry)) normalizeAvatar(record);
  }
}

export class SocketService {
  socket: Socket | null = null;
  isConnected = false;
  userId: string | null = null;
  readonly serverUrl: string;
  heartbeatWorker: Worker | null = null;
  lastBeatAt = 0;
  _currentActiveServerId: string | null = null;
  readonly HEARTBEAT_INTERVAL = 30_000;
  readonly HEARTBEAT_ACK_TIMEOUT = 15_000;
  readonly backoff: ReconnectBackoff;
  _sessionId: string | null = null;
  _lastGlobalSeq = 0;
  suppressIntents = 0;
  readonly listeners = new Map<string, Set<SocketListener>>();
  _hasAuthenticated = false;
  _authRefreshTried = false;
  _generation = 0;
  connectionAttemptTime = 0;
  readonly CONNECTION_COOLDOWN = 2000;
  reconnectAttempts = 0;
  readonly STABLE_CONNECTION_MS = 30_000;
  sessionReadyAttempts = 0;
  readonly SESSION_READY_TIMEOUT = 20_000;
  readonly SESSION_READY_MAX_ATTEMPTS = 3;
  readonly EMIT_ACK_TIMEOUT = 10_000;
  readonly RECONNECT_REQUIRED_DELAY = 2000;
  readonly VISIBLE_BEAT_MIN_GAP = 5000;

  /** What views read; see the module comment. */
  readonly state: SocketStateView = proxy<SocketStateView>({
    status: 'disconnected',
    authenticated: false,
    attempt: 0,
    nextRetryAt: null,
  });

  private router: SocketRouter | null = null;
  private heartbeatInterval: unknown = null;
  private heartbeatAckTimer: unknown = null;
  private reconnectTimer: unknown = null;
  private stabilityTimer: unknown = null;
  private sessionReadyTimer: unknown = null;
  private visibilityListener: (() => void) | null = null;
  /** When the pending reconnection starts. */
  private reconnectDueAt: number | null = null;
  /** The resume sent after the last authentication, until "resumed" answers it. */
  private pendingResume: { sessionId: string; lastSeq: number } | null = null;

  private readonly clock: SocketClock;
  private readonly createSocket: (url: string, options: SocketConnectOptions) => Socket;
  private readonly createWorker: () => Worker | null;
  private readonly getToken: () => string | null;
  private readonly refreshToken: () => Promise<string | null>;

  constructor(options: SocketServiceOptions = {}) {
    this.serverUrl = options.serverUrl ?? buildSettings.realtimeUrl;
    this.clock = options.clock ?? systemClock;
    this.backoff = new ReconnectBackoff({ minDelay: 1000, maxDelay: 10_000, random: options.random });
    this.createSocket = options.createSocket ?? ((url, connectOptions) => io(url, connectOptions));
    this.createWorker = options.createWorker ?? createHeartbeatWorker;
    this.getToken = options.getToken ?? (() => authState.jwt);
    this.refreshToken = options.refreshToken ?? (() => refreshAccessToken());
  }

  /** The socket is up (and reports itself so). */
  get connected(): boolean {
    return this.isConnected && this.socket?.connected === true;
  }

  // --- connection -----------------------------------------------------------

  /** Opens the connection for a user. False when refused (no user, or a socket was built under 2 s ago). */
  connect(userId: string | null | undefined): boolean {
    if (!userId) {
      log.info('Cannot connect: No user ID provided');
      return false;
    }
    if (this.socket && this.isConnected) {
      log.debug('Already connected, skipping');
      return true;
    }
    const now = this.clock.now();
    if (now - this.connectionAttemptTime < this.CONNECTION_COOLDOWN) {
      log.info('Connection cooldown active, skipping');
      return false;
    }
    this.connectionAttemptTime = now;
    this.userId = userId;
    this.cleanup();
    const generation = ++this._generation;
    log.info(`Connecting to ${this.serverUrl}`);
    const socket = this.createSocket(this.serverUrl, {
      transports: ['websocket', 'polling'],
      reconnection: false,
      timeout: 20_000,
      autoConnect: true,
      forceNew: true,
      // Read at each handshake, so a reconnection carries the current token.
      auth: (send: (data: object) => void) => send({ jwt: this.getToken() }),
    });
    this.socket = socket;
    this.attachInternalHandlers(socket, generation);
    this.state.status = this.state.status === 'disconnected' ? 'connecting' : 'reconnecting';
    this.state.nextRetryAt = null;
    return true;
  }

  /** Closes the connection and forgets the user; nothing reconnects. */
  disconnect(): void {
    log.info('Disconnecting socket');
    this.userId = null;
    this._sessionId = null;
    this._lastGlobalSeq = 0;
    this._currentActiveServerId = null;
    this.reconnectAttempts = 0;
    this.backoff.reset();
    this.cleanup();
    Object.assign(this.state, { status: 'disconnected', authenticated: false, attempt: 0, nextRetryAt: null });
  }

  /** A heartbeat when connected, else a reconnection attempt. False without a user. */
  refresh(): boolean {
    if (!this.userId) {
      log.warn('Cannot refresh: No user ID');
      return false;
    }
    if (this.connected) this.sendHeartbeat();
    else this._attemptReconnect();
    return true;
  }

  setRouter(callback: SocketRouter | null): void {
    this.router = callback;
  }

  _attemptReconnect(): void {
    this.cancelReconnect();
    if (!this.userId) {
      log.warn('Cannot reconnect: No user ID');
      return;
    }
    log.info('Attempting reconnect');
    const generation = this._generation;
    if (!this.connect(this.userId)) {
      log.info('Reconnect refused (cooldown) — rescheduling');
      this.scheduleReconnect(this.CONNECTION_COOLDOWN);
      return;
    }
    if (this._generation !== generation) {
      this.reconnectAttempts += 1;
      this.state.attempt = this.reconnectAttempts;
    }
  }

  private scheduleReconnect(delay: number): void {
    this.cancelReconnect();
    const generation = this._generation;
    this.reconnectTimer = this.clock.setTimeout(() => {
      this.reconnectTimer = null;
      if (generation !== this._generation) return;
      this._attemptReconnect();
    }, delay);
    this.reconnectDueAt = this.clock.now() + delay;
    if (!this.connected) this.state.nextRetryAt = this.reconnectDueAt;
  }

  private cancelReconnect(): void {
    this.clearTimer('reconnectTimer');
    this.reconnectDueAt = null;
    this.state.nextRetryAt = null;
  }

  private clearTimer(name: 'heartbeatAckTimer' | 'reconnectTimer' | 'stabilityTimer' | 'sessionReadyTimer'): void {
    if (this[name] !== null) this.clock.clearTimeout(this[name]);
    this[name] = null;
  }

  /** A timer that does nothing once its socket has been replaced. */
  private after(ms: number, run: () => void): unknown {
    const generation = this._generation;
    return this.clock.setTimeout(() => {
      if (generation === this._generation) run();
    }, ms);
  }

  /** Stops the heartbeat and every timer and drops the socket without running its handlers. */
  private cleanup(): void {
    this.stopHeartbeat();
    this.clearTimer('heartbeatAckTimer');
    this.clearTimer('stabilityTimer');
    this.clearSessionReadyWatchdog();
    this.cancelReconnect();
    this.pendingResume = null;
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      try {
        // Listeners first: the socket's own "disconnect" must not schedule a reconnection.
        socket.offAny();
        socket.removeAllListeners();
        // Also a socket still connecting, so its handshake does not linger.
        socket.disconnect();
      } catch (error) {
        log.error('Error during socket cleanup', error);
      }
    }
    this.isConnected = false;
    this.state.authenticated = false;
  }

  // --- internal handlers -------------------------------------------------------

  private attachInternalHandlers(socket: Socket, generation: number): void {
    const current = () => generation === this._generation;

    socket.on('connect', () => {
      if (!current()) return;
      log.info('Connected to socket server');
      this.isConnected = true;
      this.cancelReconnect();
      this.backoff.reset();
      this._authRefreshTried = false;
      if (this.userId) socket.emit('authenticate', { jwt: this.getToken(), suppressIntents: this.suppressIntents });
      this.attachListeners(socket);
      this.state.status = 'connected';
    });

    socket.on('disconnect', (reason: string) => {
      if (!current()) return;
      log.info(`Disconnected: ${reason}`);
      this.isConnected = false;
      this.stopHeartbeat();
      this.clearSessionReadyWatchdog();
      this.pendingResume = null;
      this.state.authenticated = false;
      if (!this.userId) return;
      this.state.status = 'reconnecting';
      // A reconnection the server asked for keeps the delay it asked for.
      if (this.reconnectTimer === null) this.scheduleReconnect(this.backoff.next());
      else this.state.nextRetryAt = this.reconnectDueAt;
    });

    socket.on('connect_error', (error: Error) => {
      if (!current()) return;
      log.info(`Connection error: ${error?.message ?? String(error)}`);
      this.isConnected = false;
      if (!this.userId) return;
      this.state.status = 'reconnecting';
      this.scheduleReconnect(this.backoff.next());
    });

    socket.on('error', (error: unknown) => {
      log.error('Socket error:', error);
    });

    socket.on('ping', (_data: unknown, ack?: unknown) => {
      const timestamp = this.clock.now();
      if (typeof ack === 'function') ack({ pong: true, userId: this.userId, timestamp });
      socket.emit('pong', { jwt: this.getToken(), userId: this.userId, timestamp });
      this.sendHeartbeat();
    });

    socket.on('heartbeatAck', () => {
      log.debug('Heartbeat acknowledged');
      this.clearTimer('heartbeatAckTimer');
    });

    socket.on('authenticated', (answer: unknown) => {
      if (current()) this.onAuthenticated(socket, answer);
    });

    socket.on('resumed', (answer: unknown) => {
      if (current()) this.onResumed(answer);
    });

    socket.onAny((event: string, payload: unknown) => {
      if (current() && isSocketEvent(event)) this.onTableEvent(event, payload);
    });
  }

  private onAuthenticated(socket: Socket, answer: unknown): void {
    if (isRecord(answer) && answer.success === false) {
      this._hasAuthenticated = false;
      this.state.authenticated = false;
      this.stopHeartbeat();
      this.clearSessionReadyWatchdog();
      const reason = typeof answer.message === 'string' && answer.message ? answer.message : 'no reason given';
      log.warn(`Socket authentication rejected: ${reason}`);
      if (this._authRefreshTried) {
        log.error('Socket authentication failed after a token refresh — session is not recoverable');
        return;
      }
      this._authRefreshTried = true;
      const generation = this._generation;
      this.refreshToken().then(
        (token) => {
          if (generation !== this._generation || !this.connected) return;
          if (!token) {
            log.warn('Token refresh failed — socket stays unauthenticated');
            return;
          }
          log.info('Token refreshed, re-authenticating socket');
          socket.emit('authenticate', { jwt: token, suppressIntents: this.suppressIntents });
        },
        (error: unknown) => log.error('Token refresh threw:', error),
      );
      return;
    }

    this._authRefreshTried = false;
    const reconnected = this._hasAuthenticated;
    this._hasAuthenticated = true;
    this.state.authenticated = true;
    log.debug(`Authenticated successfully${reconnected ? ' (reconnect)' : ''}`);
    this.armStability();
    this.startHeartbeat();
    this.armSessionReady();
    const userId = this.userId;
    if (userId) void Promise.resolve().then(() => resyncPresenceSnapshot(userId)).catch(() => {});

    const previousSession = this._sessionId;
    const previousSeq = this._lastGlobalSeq;
    const sessionId = isRecord(answer) && typeof answer.sessionId === 'string' ? answer.sessionId : '';
    if (sessionId) {
      if (sessionId !== previousSession) this._lastGlobalSeq = 0;
      this._sessionId = sessionId;
    }
    if (previousSession && previousSeq > 0) {
      socket.emit('resume', { jwt: this.getToken(), sessionId: previousSession, lastSeq: previousSeq });
      this.pendingResume = { sessionId: previousSession, lastSeq: previousSeq };
      log.debug(`Sent session resume: sessionId=${previousSession}, lastSeq=${previousSeq}`);
    }
    if (reconnected) this.forward(SOCKET_EVENTS.SOCKET_RECONNECTED, {});
  }

  private onResumed(answer: unknown): void {
    if (!isRecord(answer)) return;
    const asked = this.pendingResume;
    this.pendingResume = null;
    const fullSync = answer.fullSync === true;
    if (typeof answer.sessionId === 'string' && answer.sessionId && answer.sessionId !== this._sessionId) {
      this._sessionId = answer.sessionId;
      // Resuming the session we asked for continues its numbering from where we
      // left it (the replay follows); any other session starts from 0. Starting
      // the resumed one from 0 would make the next reconnection skip its resume
      // when nothing new arrived in between, and lose the events of that gap.
      this._lastGlobalSeq = !fullSync && asked?.sessionId === answer.sessionId ? asked.lastSeq : 0;
    }
    if (fullSync) {
      log.info('Full sync required — session expired, re-fetching active channel');
      this.forward(SOCKET_EVENTS.SESSION_FULL_SYNC, {});
    }
  }

  private onTableEvent(event: SocketEventName, payload: unknown): void {
    if (event === SOCKET_EVENTS.SESSION_READY) this.clearSessionReadyWatchdog();
    if (AVATAR_EVENTS.has(event)) normalizeAvatar(payload, event === SOCKET_EVENTS.TYPING_START);
    else if (event === SOCKET_EVENTS.VOICE_STATE_SYNC) normalizeVoiceSync(payload);
    if (isRecord(payload) && typeof payload._seq === 'number' && payload._seq > this._lastGlobalSeq) {
      this._lastGlobalSeq = payload._seq;
    }
    if (event === SOCKET_EVENTS.RECONNECT_REQUIRED) this.onReconnectRequired(payload);
    this.forward(event, payload);
  }

  private onReconnectRequired(payload: unknown): void {
    const requested = isRecord(payload) && payload.delay ? Number(payload.delay) : NaN;
    const delay = Number.isFinite(requested) && requested >= 0 ? requested : this.RECONNECT_REQUIRED_DELAY;
    const reason = isRecord(payload) && payload.reason ? String(payload.reason) : 'unknown';
    log.info(`Server requested reconnect (${reason}), reconnecting in ${delay}ms`);
    this.scheduleReconnect(delay);
  }

  private forward(event: SocketEventName, payload: unknown): void {
    try {
      this.router?.(event, payload);
    } catch (error) {
      log.error(`Routing '${event}' failed:`, error);
    }
  }

  // --- heartbeat ------------------------------------------------------------------

  private startHeartbeat(): void {
    this.stopHeartbeat();
    const generation = this._generation;
    let worker: Worker | null = null;
    try {
      worker = this.createWorker();
    } catch {
      worker = null;
    }
    if (worker) {
      const own = worker;
      this.heartbeatWorker = own;
      own.onmessage = (event: MessageEvent) => {
        if (generation === this._generation && isRecord(event.data) && event.data.type === 'beat') this.sendHeartbeat();
      };
      own.onerror = (event: Event) => {
        event.preventDefault?.();
        if (this.heartbeatWorker !== own) return;
        log.warn('Heartbeat worker error, falling back to main-thread interval');
        this.stopWorker();
        this.startIntervalHeartbeat();
      };
      own.postMessage({ type: 'start', intervalMs: this.HEARTBEAT_INTERVAL });
    } else {
      log.warn('Heartbeat worker unavailable, using main-thread interval');
      this.startIntervalHeartbeat();
    }
    this.watchVisibility();
  }

  private startIntervalHeartbeat(): void {
    const generation = this._generation;
    this.heartbeatInterval = this.clock.setInterval(() => {
      if (generation === this._generation) this.sendHeartbeat();
    }, this.HEARTBEAT_INTERVAL);
    this.sendHeartbeat();
  }

  private stopWorker(): void {
    const worker = this.heartbeatWorker;
    this.heartbeatWorker = null;
    if (!worker) return;
    try {
      worker.postMessage({ type: 'stop' });
      worker.terminate();
    } catch {
      // Already gone.
    }
  }

  /** Stops beating; a socket that sends no beats owes no acknowledgement either. */
  private stopHeartbeat(): void {
    this.stopWorker();
    if (this.heartbeatInterval !== null) this.clock.clearInterval(this.heartbeatInterval);
    this.heartbeatInterval = null;
    this.clearTimer('heartbeatAckTimer');
    if (this.visibilityListener && typeof document !== 'undefined') {
      document.removeEventListener('visibilitychange', this.visibilityListener);
    }
    this.visibilityListener = null;
  }

  private watchVisibility(): void {
    if (typeof document === 'undefined' || this.visibilityListener) return;
    this.visibilityListener = () => {
      if (document.visibilityState === 'visible' && this.clock.now() - this.lastBeatAt > this.VISIBLE_BEAT_MIN_GAP) {
        this.sendHeartbeat();
      }
    };
    document.addEventListener('visibilitychange', this.visibilityListener);
  }

  private sendHeartbeat(): void {
    const socket = this.socket;
    if (!socket || !this.isConnected || !socket.connected) return;
    try {
      this.lastBeatAt = this.clock.now();
      socket.emit('heartbeat', {
        jwt: this.getToken(),
        userId: this.userId,
        activeServerId: this._currentActiveServerId ?? null,
      });
      this.clearTimer('heartbeatAckTimer');
      this.heartbeatAckTimer = this.after(this.HEARTBEAT_ACK_TIMEOUT, () => {
        this.heartbeatAckTimer = null;
        log.warn('Heartbeat ACK timeout — ghost connection detected, reconnecting');
        this.cleanup();
        this.state.status = 'reconnecting';
        this._attemptReconnect();
      });
    } catch (error) {
      log.error('Failed to send heartbeat', error);
    }
  }

  // --- session bundle and stability ------------------------------------------------

  private armSessionReady(): void {
    this.clearTimer('sessionReadyTimer');
    this.sessionReadyTimer = this.after(this.SESSION_READY_TIMEOUT, () => {
      this.sessionReadyTimer = null;
      if (!this.connected) return;
      this.sessionReadyAttempts += 1;
      if (this.sessionReadyAttempts > this.SESSION_READY_MAX_ATTEMPTS) {
        log.error('SESSION_READY never arrived — app data could not be hydrated');
        this.forward(SOCKET_EVENTS.SESSION_READY_FAILED, { reason: 'timeout' });
        return;
      }
      log.warn(`SESSION_READY not received, re-requesting (attempt ${this.sessionReadyAttempts})`);
      this.socket?.emit('request_session_ready');
      this.armSessionReady();
    });
  }

  private clearSessionReadyWatchdog(): void {
    this.clearTimer('sessionReadyTimer');
    this.sessionReadyAttempts = 0;
  }

  private armStability(): void {
    this.clearTimer('stabilityTimer');
    this.stabilityTimer = this.after(this.STABLE_CONNECTION_MS, () => {
      this.stabilityTimer = null;
      if (!this.connected) return;
      this.reconnectAttempts = 0;
      this.state.attempt = 0;
    });
  }

  // --- subscriptions ---------------------------------------------------------------

  /** Subscribes to a server event on this and every later socket; answers the unsubscribe function. */
  on(event: string, callback: SocketListener): () => void {
    if (typeof callback !== 'function') {
      log.warn(`Invalid callback for event: ${event}`);
      return () => {};
    }
    let callbacks = this.listeners.get(event);
    if (!callbacks) this.listeners.set(event, (callbacks = new Set()));
    if (callbacks.has(callback)) {
      log.debug(`Duplicate listener prevented for: ${event}`);
    } else {
      callbacks.add(callback);
      this.socket?.on(event, callback);
    }
    return () => this.off(event, callback);
  }

  off(event: string, callback: SocketListener): void {
    const callbacks = this.listeners.get(event);
    callbacks?.delete(callback);
    if (callbacks?.size === 0) this.listeners.delete(event);
    this.socket?.off(event, callback);
  }

  offAll(event: string): void {
    for (const callback of this.listeners.get(event) ?? []) this.socket?.off(event, callback);
    this.listeners.delete(event);
  }

  private attachListeners(socket: Socket): void {
    for (const [event, callbacks] of this.listeners) {
      for (const callback of callbacks) {
        socket.off(event, callback);
        socket.on(event, callback);
      }
    }
  }

  // --- sending -----------------------------------------------------------------------

  /** The payload with the current access token as `jwt` (a payload field named `jwt` wins). */
  private withToken(payload: unknown): Record<string, unknown> {
    const jwt = this.getToken();
    return isRecord(payload) ? { jwt, ...payload } : { jwt, data: payload };
  }

  /** Sends a client event; false (and nothing sent) while not connected. */
  emit(event: string, payload?: unknown): boolean {
    if (!this.connected || !this.socket) {
      log.warn(`Cannot emit ${event}: Not connected`);
      return false;
    }
    this.socket.emit(event, this.withToken(payload));
    return true;
  }

  /** Sends a client event and waits up to 10 s for its acknowledgement; an acknowledgement's `error` rejects. */
  emitAsync<T = unknown>(event: string, payload?: unknown): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const socket = this.socket;
      if (!this.connected || !socket) {
        reject(new Error('Not connected'));
        return;
      }
      let settled = false;
      const timer = this.clock.setTimeout(() => {
        if (settled) return;
        settled = true;
        reject(new Error('Socket emit timeout'));
      }, this.EMIT_ACK_TIMEOUT);
      socket.emit(event, this.withToken(payload), (ack: unknown) => {
        if (settled) return;
        settled = true;
        this.clock.clearTimeout(timer);
        if (isRecord(ack) && ack.error) reject(new Error(String(ack.error)));
        else resolve(ack as T);
      });
    });
  }

  /** The server the user is looking at (sent with heartbeats), or null. */
  setActiveServer(serverId: string | null | undefined): void {
    this._currentActiveServerId = serverId ?? null;
    if (this.connected) this.socket?.emit('setActiveServer', { serverId: this._currentActiveServerId });
  }

  requestServerMembers(serverId: string, offset = 0, limit = 100, onlineOnly = false): boolean {
    return this.emit('REQUEST_SERVER_MEMBERS', { serverId, offset, limit, online: onlineOnly });
  }

  requestMemberList(serverId: string, rangeStart: number, rangeEnd: number): boolean {
    return this.emit('REQUEST_MEMBER_LIST', { serverId, rangeStart, rangeEnd });
  }

  subscribeMemberRange(serverId: string, rangeStart: number, rangeEnd: number): boolean {
    return this.emit('MEMBER_LIST_SUBSCRIBE', { serverId, rangeStart, rangeEnd });
  }

  unsubscribeMemberList(serverId: string): boolean {
    return this.emit('MEMBER_LIST_UNSUBSCRIBE', { serverId });
  }
}

export const socketService = new SocketService();
// The connection follows the session; a page without this module (the web
// build's separate sign-in page) opens none.
onSignIn('connection', ({ userId }) => {
  socketService.connect(userId);
});
onSignOut('connection', () => socketService.disconnect());

/** The connection state views read (see the module comment). */
export const socketState: Readonly<SocketStateView> = socketService.state;

/** The connection state in a view; re-renders when the fields it read change. */
export function useSocketState(): Readonly<SocketStateView> {
  return useSnapshot(socketState);
}
