// The live side of the realtime server: which sockets are open, whose they are, which realtime
// session each one carries, and delivery. Every event of the event table that reaches a socket
// carries its session's next `_seq`; published events are also kept in every session of the user
// that is away, so a resume can replay exactly what was missed. Sockets join a room per user and
// one per server they belong to. Sign-outs and disabled accounts close the sockets concerned.
import type { FastifyBaseLogger } from "fastify";
import type { Server, Socket } from "socket.io";
import type { AuthIdentity } from "../auth/identity.js";
import type { RealtimeConfig } from "../config.js";
import type { Database } from "../db/database.js";
import { findUserById, type UserRow } from "../domain/accounts.js";
import { ResumeStore, type RealtimeSessionRow } from "../domain/resumeStore.js";
import { isMember, memberIds, serverIdsOf } from "../domain/servers.js";
import { findSession } from "../domain/sessions.js";
import { FaultKnobs } from "./faults.js";
import type { EventPublisher } from "./publish.js";

export interface Connection {
  readonly socket: Socket;
  /** Set by authentication; null before. */
  userId: string | null;
  authSessionId: string | null;
  /** The realtime session this socket numbers its events in. */
  sessionId: string | null;
  activeServerId: string | null;
  /** Published events held back while a resume may still come (see `bind`). */
  held: { event: string; payload: Record<string, unknown> }[] | null;
  /** Delayed answers and the resume hold; all cancelled when the socket goes. */
  readonly timers: Set<NodeJS.Timeout>;
  /** Incoming events are handled one after another, in arrival order. */
  pipeline: Promise<void>;
  connectedAt: number;
  lastSeenAt: number;
}

export interface ResumeAnswer {
  sessionId: string;
  fullSync: boolean;
}

/** Revocations that end one session the user chose; anything else ends the account's sessions. */
const SINGLE_SESSION_REASONS = new Set(["logout", "signed_out_remotely", "refresh_token_reuse", "expired"]);

/** Why an account can no longer use its sessions, as FORCE_LOGOUT names it; null when it can. */
function accountEndReason(user: UserRow | undefined): string | null {
  if (!user || user.account_state === "deleted") return "account_deleted";
  if (user.account_state !== "disabled") return null;
  if (user.disabled_reason === "underage") return "account_underage";
  if (user.banned_at !== null || user.disabled_reason === "banned") return "account_banned";
  return "account_disabled";
}

const userRoom = (userId: string) => `user:${userId}`;
const serverRoom = (serverId: string) => `server:${serverId}`;
const SERVER_ROOM_PREFIX = "server:";

/** Told when a user's first socket authenticates and when their last socket goes. */
export interface ConnectivityListener {
  online(userId: string): void;
  offline(userId: string): void;
}

export type PublishListener = (userIds: string[], event: string, payload: Record<string, unknown>) => void;

export class RealtimeHub implements EventPublisher {
  readonly faults = new FaultKnobs();
  readonly store: ResumeStore;
  private readonly connections = new Set<Connection>();
  private readonly byUser = new Map<string, Set<Connection>>();
  private readonly bySession = new Map<string, Connection>();
  private sweepTimer: NodeJS.Timeout | null = null;
  private readonly connectivity: ConnectivityListener[] = [];
  private readonly publishListeners: PublishListener[] = [];
  private pingTimer: NodeJS.Timeout | null = null;

  constructor(
    readonly io: Server,
    private readonly ctx: { db: Database; config: { realtime: RealtimeConfig } },
    readonly log: FastifyBaseLogger,
  ) {
    this.store = new ResumeStore(ctx.db, ctx.config.realtime);
  }

  /** Everything left connected by a previous run is now away (and resumable). */
  start(): void {
    const { bufferAgeMs, pingIntervalMs } = this.ctx.config.realtime;
    this.store.markAllDisconnected(Date.now());
    this.sweepTimer = setInterval(() => this.guard("sweep", () => this.store.sweep(Date.now())), Math.min(bufferAgeMs, 60_000));
    this.sweepTimer.unref();
    if (pingIntervalMs !== null) {
      this.pingTimer = setInterval(() => this.pingAll(), pingIntervalMs);
      this.pingTimer.unref();
    }
  }

  /** Closes every socket (as a dropped connection would) and forgets them; buffers stay. */
  stop(): number {
    if (this.sweepTimer) clearInterval(this.sweepTimer);
    if (this.pingTimer) clearInterval(this.pingTimer);
    this.sweepTimer = this.pingTimer = null;
    const open = [...this.connections];
    for (const conn of open) this.drop(conn);
    return open.length;
  }

  /** A restart of the realtime server: sockets close, state is rebuilt from the database. */
  restart(downForMs: number): number {
    if (downForMs > 0) this.faults.goDown(Date.now() + downForMs);
    const closed = this.stop();
    this.start();
    return closed;
  }

  // --- sockets -------------------------------------------------------------------------------

  opened(socket: Socket): Connection {
    const now = Date.now();
    const conn: Connection = {
      socket,
      userId: null,
      authSessionId: null,
      sessionId: null,
      activeServerId: null,
      held: null,
      timers: new Set(),
      pipeline: Promise.resolve(),
      connectedAt: now,
      lastSeenAt: now,
    };
    this.connections.add(conn);
    return conn;
  }

  isOpen(conn: Connection): boolean {
    return this.connections.has(conn);
  }

  /** The socket went away on its own: its session waits for a resume. */
  closed(conn: Connection): void {
    if (this.forget(conn)) this.detachSession(conn);
  }

  /** A timer that dies with the socket. */
  later(conn: Connection, ms: number, run: () => void): void {
    const timer = setTimeout(() => {
      conn.timers.delete(timer);
      if (this.isOpen(conn)) this.guard("delayed answer", run);
    }, ms);
    conn.timers.add(timer);
  }

  /**
   * Authentication succeeded: a new realtime session, the rooms, and, when the user has another
   * session this socket may be about to resume, a short hold on live events so that a resume's
   * replay comes before them.
   */
  bind(conn: Connection, identity: AuthIdentity): RealtimeSessionRow {
    const now = Date.now();
    const { userId } = identity;
    const others = this.store.collecting(userId, now);
    const session = this.store.open(userId, identity.sessionId, now);
    conn.userId = userId;
    conn.authSessionId = identity.sessionId;
    conn.sessionId = session.id;
    this.bySession.set(session.id, conn);
    let mine = this.byUser.get(userId);
    if (!mine) this.byUser.set(userId, (mine = new Set()));
    mine.add(conn);
    if (mine.size === 1) for (const listener of this.connectivity) this.guard("online listener", () => listener.online(userId));
    void conn.socket.join(userRoom(userId));
    this.joinServerRooms(conn);

    const { resumeHoldMs } = this.ctx.config.realtime;
    if (resumeHoldMs > 0 && others.length > 0) {
      conn.held = [];
      this.later(conn, resumeHoldMs, () => this.release(conn));
    }
    return session;
  }

  seen(conn: Connection): void {
    conn.lastSeenAt = Date.now();
  }

  // --- delivery ------------------------------------------------------------------------------

  publish(userIds: Iterable<string>, event: string, payload: Record<string, unknown>): void {
    const now = Date.now();
    const recipients = new Set(userIds);
    for (const listener of this.publishListeners) this.guard("publish listener", () => listener([...recipients], event, payload));
    for (const userId of recipients) {
      const seqs = this.store.record(this.store.collecting(userId, now), event, payload, now);
      for (const [sessionId, seq] of seqs) {
        const conn = this.bySession.get(sessionId);
        if (!conn) continue;
        const numbered = { ...payload, _seq: seq };
        if (conn.held) conn.held.push({ event, payload: numbered });
        else conn.socket.emit(event, numbered);
      }
    }
  }

  publishToServer(serverId: string, event: string, payload: Record<string, unknown>): void {
    this.publish(memberIds(this.ctx.db, serverId), event, payload);
  }

  /**
   * Passing events (typing, presence, notification pops) to the users' live sockets: numbered, not
   * kept, so a resume never replays them. Sockets still waiting for a resume skip them.
   */
  sendLive(userIds: Iterable<string>, event: string, payload: Record<string, unknown>): void {
    for (const userId of new Set(userIds)) {
      for (const conn of this.byUser.get(userId) ?? []) if (!conn.held) this.sendDirect(conn, event, payload);
    }
  }

  /** The live connection of an authenticated socket. */
  connectionOf(socket: Socket): Connection | undefined {
    for (const conn of this.connections) if (conn.socket === socket) return conn.userId ? conn : undefined;
    return undefined;
  }

  /** Users whose first socket authenticated, or whose last socket went, are reported to `listener`. */
  onConnectivity(listener: ConnectivityListener): void {
    this.connectivity.push(listener);
  }

  /** Every publication is shown to `listener` before it is delivered (realtime modules react to some). */
  onPublish(listener: PublishListener): void {
    this.publishListeners.push(listener);
  }

  /** An answer to one socket (the session bundle, a sign-out notice): numbered, not kept. */
  sendDirect(conn: Connection, event: string, payload: Record<string, unknown>): void {
    if (!conn.sessionId) return;
    conn.socket.emit(event, { ...payload, _seq: this.store.nextSeq(conn.sessionId) });
  }

  membershipChanged(userId: string): void {
    for (const conn of this.byUser.get(userId) ?? []) {
      for (const room of conn.socket.rooms) {
        if (room.startsWith(SERVER_ROOM_PREFIX)) void conn.socket.leave(room);
      }
      this.joinServerRooms(conn);
    }
  }

  /** The user has at least one authenticated socket open. */
  isOnline(userId: string): boolean {
    return (this.byUser.get(userId)?.size ?? 0) > 0;
  }

  isServerMember(serverId: string, userId: string): boolean {
    return isMember(this.ctx.db, serverId, userId);
  }

  private joinServerRooms(conn: Connection): void {
    for (const serverId of serverIdsOf(this.ctx.db, conn.userId!)) void conn.socket.join(serverRoom(serverId));
  }

  /** Lets held events go out, in order. */
  private release(conn: Connection): void {
    const held = conn.held;
    conn.held = null;
    for (const { event, payload } of held ?? []) conn.socket.emit(event, payload);
  }

  // --- resume --------------------------------------------------------------------------------

  /**
   * The socket asks for the events of its previous session after `lastSeq`. When that session is
   * this user's and its buffer still holds everything after `lastSeq`, the socket takes the
   * session over (its numbering continues) and the missed events follow "resumed" in order;
   * otherwise the socket keeps its new session and is told to sync in full.
   */
  resume(conn: Connection, requestedId: string, lastSeq: number): ResumeAnswer {
    const current = conn.sessionId!;
    const now = Date.now();
    const target = requestedId === current ? undefined : this.store.find(requestedId);
    if (requestedId === current || !target || target.user_id !== conn.userId) {
      return this.answerResume(conn, { sessionId: current, fullSync: requestedId !== current });
    }

    // Held events are all in the target too and come back with the replay; events this socket
    // already received live (the hold had ended) are left out of it.
    const holding = conn.held !== null;
    const outcome = this.store.replay(target.id, lastSeq, now, holding ? undefined : current);
    const ghost = this.bySession.get(target.id);
    if (!outcome.covered) {
      if (!ghost) this.store.remove(target.id);
      return this.answerResume(conn, { sessionId: current, fullSync: true });
    }

    if (ghost) {
      // The old socket of this client has not noticed it is dead yet.
      ghost.sessionId = null;
      this.drop(ghost);
    }
    this.bySession.delete(current);
    this.store.remove(current);
    conn.sessionId = target.id;
    this.bySession.set(target.id, conn);
    this.store.attach(target.id);
    conn.held = null;

    const answer = { sessionId: target.id, fullSync: false };
    conn.socket.emit("resumed", answer);
    for (const { event, seq, payload } of outcome.events) conn.socket.emit(event, { ...payload, _seq: seq });
    return answer;
  }

  private answerResume(conn: Connection, answer: ResumeAnswer): ResumeAnswer {
    conn.socket.emit("resumed", answer);
    this.release(conn);
    return answer;
  }

  // --- sign-outs and knobs -------------------------------------------------------------------

  checkSessions(userId: string): void {
    const user = findUserById(this.ctx.db, userId);
    const accountEnded = accountEndReason(user);
    const revoked = new Map<string, string>();
    for (const conn of [...(this.byUser.get(userId) ?? [])]) {
      if (accountEnded) {
        this.endConnection(conn, "FORCE_LOGOUT", { reason: accountEnded });
        continue;
      }
      const session = findSession(this.ctx.db, conn.authSessionId!);
      if (session && session.revoked_at === null) continue;
      const reason = session?.revoked_reason ?? "session_revoked";
      if (SINGLE_SESSION_REASONS.has(reason)) {
        revoked.set(conn.authSessionId!, reason);
        this.endConnection(conn, "SESSION_REVOKED", { sessionId: conn.authSessionId, reason });
      } else {
        this.endConnection(conn, "FORCE_LOGOUT", { reason });
      }
    }
    // The user's other devices hear of a single signed-out session too (their session lists
    // change); the notice names it, so they stay signed in.
    for (const [sessionId, reason] of revoked) this.sendLive([userId], "SESSION_REVOKED", { sessionId, reason });
    // Sessions that are away end too, so nothing can resume them.
    const ended = accountEnded ? this.store.sessionsOf(userId) : this.store.endedSessions(userId);
    for (const id of ended) if (!this.bySession.has(id)) this.store.remove(id);
  }

  /** Tells the socket why it is signed out, ends its session and closes it. */
  private endConnection(conn: Connection, event: string, payload: Record<string, unknown>): void {
    this.sendDirect(conn, event, payload);
    const sessionId = conn.sessionId;
    this.forget(conn);
    if (sessionId) this.store.remove(sessionId);
    this.log.info({ userId: conn.userId, event, reason: payload.reason }, "realtime session ended");
    conn.socket.disconnect(true);
  }

  /** Closes every socket of a user as a network failure would, refusing new ones for a while. */
  dropUser(userId: string, refuseForMs: number): number {
    if (refuseForMs > 0) this.faults.refuseUser(userId, Date.now() + refuseForMs);
    const conns = [...(this.byUser.get(userId) ?? [])];
    for (const conn of conns) this.drop(conn);
    return conns.length;
  }

  /** Closes the transport without a goodbye; the session waits for a resume. */
  drop(conn: Connection): void {
    if (this.forget(conn)) this.detachSession(conn);
    conn.socket.conn.close();
  }

  describe() {
    return [...this.connections].map((conn) => ({
      socketId: conn.socket.id,
      userId: conn.userId,
      sessionId: conn.sessionId,
      authSessionId: conn.authSessionId,
      activeServerId: conn.activeServerId,
      transport: conn.socket.conn.transport.name,
      connectedAt: new Date(conn.connectedAt).toISOString(),
      lastSeenAt: new Date(conn.lastSeenAt).toISOString(),
    }));
  }

  // --- internals -----------------------------------------------------------------------------

  /** Takes a socket out of every table; false when it was already out. */
  private forget(conn: Connection): boolean {
    if (!this.connections.delete(conn)) return false;
    for (const timer of conn.timers) clearTimeout(timer);
    conn.timers.clear();
    conn.held = null;
    if (conn.userId) {
      const userId = conn.userId;
      const mine = this.byUser.get(userId);
      if (mine?.delete(conn) && mine.size === 0) {
        this.byUser.delete(userId);
        for (const listener of this.connectivity) this.guard("offline listener", () => listener.offline(userId));
      }
    }
    if (conn.sessionId && this.bySession.get(conn.sessionId) === conn) this.bySession.delete(conn.sessionId);
    return true;
  }

  private detachSession(conn: Connection): void {
    if (conn.sessionId && this.ctx.db.open) this.store.detach(conn.sessionId, Date.now());
  }

  private pingAll(): void {
    for (const conn of this.connections) {
      if (!conn.userId) continue;
      conn.socket.timeout(10_000).emit("ping", { timestamp: Date.now() }, (error: Error | null) => {
        if (!error) this.seen(conn);
      });
    }
  }

  private guard(what: string, run: () => void): void {
    try {
      run();
    } catch (error) {
      this.log.error({ err: error }, `realtime ${what} failed`);
    }
  }
}
