// A small realtime server (socket.io 4) in the test process for the socket
// service's tests: it speaks the connection protocol (authenticate, session
// bundle, heartbeat acknowledgements, resume with replay) with switches to
// refuse tokens or withhold answers, numbers the events it publishes per
// realtime session, records every client event, and can stop and start again
// on the same port.
import { createServer, type Server as HttpServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { Server, type Socket } from 'socket.io';

export interface ReceivedEvent {
  socketId: string;
  event: string;
  payload: unknown;
}

interface Session {
  id: string;
  seq: number;
  log: { event: string; payload: Record<string, unknown> }[];
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export class TestRealtimeServer {
  port = 0;
  /** Every client event, in arrival order. */
  readonly received: ReceivedEvent[] = [];
  /** Tokens answered with a refusal. */
  readonly refusedTokens = new Set<string>();
  withholdHeartbeatAck = false;
  withholdSessionReady = false;
  /** What "resumed" answers; by default the session asked for, without a full sync. */
  resumeAnswer: ((asked: string) => { sessionId: string; fullSync: boolean }) | null = null;
  /** Handshakes seen, refused or not. */
  connections = 0;

  private http: HttpServer | null = null;
  private io: Server | null = null;
  private readonly sessions = new Map<string, Session>();
  private readonly bySocket = new Map<string, Session>();
  private nextSession = 1;

  get url(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  /** Starts listening (on the same port as before after a `stop`). */
  async start(): Promise<void> {
    const http = createServer();
    const io = new Server(http, { cors: { origin: true } });
    io.on('connection', (socket) => this.attach(socket));
    await new Promise<void>((resolve) => http.listen(this.port, '127.0.0.1', resolve));
    this.port = (http.address() as AddressInfo).port;
    this.http = http;
    this.io = io;
  }

  /** Stops as a crashed server would: every socket drops, nothing listens. */
  async stop(): Promise<void> {
    const { io, http } = this;
    this.io = this.http = null;
    if (!io || !http) return;
    for (const socket of io.sockets.sockets.values()) socket.conn.close();
    http.closeAllConnections();
    await new Promise<void>((resolve) => io.close(() => resolve()));
  }

  sockets(): Socket[] {
    return [...(this.io?.sockets.sockets.values() ?? [])];
  }

  eventsNamed(event: string): ReceivedEvent[] {
    return this.received.filter((entry) => entry.event === event);
  }

  /** Sends a numbered event to every authenticated socket and keeps it for resumes. */
  publish(event: string, payload: Record<string, unknown> = {}): void {
    for (const session of this.sessions.values()) {
      session.seq += 1;
      const numbered = { ...payload, _seq: session.seq };
      session.log.push({ event, payload: numbered });
      for (const socket of this.sockets()) if (this.bySocket.get(socket.id) === session) socket.emit(event, numbered);
    }
  }

  /** Sends an event as it is (no number) to every socket. */
  send(event: string, ...args: unknown[]): void {
    for (const socket of this.sockets()) socket.emit(event, ...args);
  }

  private attach(socket: Socket): void {
    this.connections += 1;
    socket.onAny((event: string, payload: unknown) => this.received.push({ socketId: socket.id, event, payload }));
    socket.on('disconnect', () => this.bySocket.delete(socket.id));
    socket.on('authenticate', (payload: unknown) => {
      const jwt = isRecord(payload) ? payload.jwt : undefined;
      if (typeof jwt !== 'string' || this.refusedTokens.has(jwt)) {
        socket.emit('authenticated', { success: false, error: 'INVALID_TOKEN', message: 'token refused' });
        return;
      }
      const session: Session = { id: `rt-${this.nextSession++}`, seq: 0, log: [] };
      this.sessions.set(session.id, session);
      this.bySocket.set(socket.id, session);
      socket.emit('authenticated', { success: true, sessionId: session.id });
      if (!this.withholdSessionReady) this.sendSessionReady(socket, session);
    });
    socket.on('request_session_ready', () => {
      const session = this.bySocket.get(socket.id);
      if (session && !this.withholdSessionReady) this.sendSessionReady(socket, session);
    });
    socket.on('heartbeat', () => {
      if (!this.withholdHeartbeatAck) socket.emit('heartbeatAck', { timestamp: Date.now() });
    });
    socket.on('resume', (payload: { sessionId: string; lastSeq: number }) => {
      const answer = this.resumeAnswer?.(payload.sessionId) ?? { sessionId: payload.sessionId, fullSync: false };
      const target = this.sessions.get(answer.sessionId);
      socket.emit('resumed', answer);
      if (!target || answer.fullSync) return;
      const current = this.bySocket.get(socket.id);
      if (current && current !== target) this.sessions.delete(current.id);
      this.bySocket.set(socket.id, target);
      for (const { event, payload: kept } of target.log) if ((kept._seq as number) > payload.lastSeq) socket.emit(event, kept);
    });
  }

  private sendSessionReady(socket: Socket, session: Session): void {
    session.seq += 1;
    socket.emit('SESSION_READY', { servers: {}, _seq: session.seq });
  }
}

/** Polls until the condition holds (real time), or fails after `timeoutMs`. */
export async function waitUntil(condition: () => boolean, what: string, timeoutMs = 5000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`Timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}
