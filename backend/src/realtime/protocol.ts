// The connection protocol of every socket: authentication, resume, heartbeat, ping answers, the
// session bundle and the active server; and the one gate every other client event passes. The
// gate handles a socket's events one at a time, in arrival order, and lets an event through only
// when the socket is authenticated and the event's `jwt` is a valid access token of the socket's
// own user (the three events the client sends without a token excepted). Refusals answer the
// acknowledgement with { success: false, error, message } when there is one, else an "error"
// event { event, error, message }. Events nobody handles yet are dropped (an acknowledgement is
// answered with UNKNOWN_EVENT).
import { sendVoiceRegions } from "./voiceRegions.js";
import type { Socket } from "socket.io";
import { authenticateAccessToken, type AuthIdentity } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { HttpError } from "../errors.js";
import type { RealtimeHub } from "./hub.js";
import { buildSessionReady, type SessionReadyPayload } from "./session-ready.js";
import { callRecord, openCallsOf } from "../domain/calls.js";

type Ack = (answer: unknown) => void;
type Payload = Record<string, unknown>;

interface Refusal {
  error: string;
  message: string;
}

/** The events the connection protocol serves itself; event families add theirs as socket listeners. */
export const PROTOCOL_EVENTS = ["authenticate", "heartbeat", "pong", "request_session_ready", "setActiveServer", "resume"] as const;
type OwnEvent = Exclude<(typeof PROTOCOL_EVENTS)[number], "authenticate">;

/** Client events sent without an access token. */
const TOKENLESS_EVENTS = new Set(["authenticate", "request_session_ready", "setActiveServer"]);

/** Refusals that mean the socket's own sign-in may have ended: its standing is checked at once. */
const STANDING_ERRORS = new Set(["SESSION_REVOKED", "USER_NOT_FOUND", "ACCOUNT_DISABLED"]);

const isRecord = (value: unknown): value is Payload =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function refusal(error: unknown): Refusal {
  if (error instanceof HttpError) return { error: error.code, message: error.message };
  throw error;
}

export function attachProtocol(socket: Socket, hub: RealtimeHub, ctx: AppContext): void {
  const conn = hub.opened(socket);
  socket.on("disconnect", () => hub.closed(conn));

  const refuse = (event: string, ack: Ack | undefined, why: Refusal) => {
    if (ack) ack({ success: false, ...why });
    else socket.emit("error", { event, ...why });
  };

  async function checkToken(payload: unknown): Promise<Refusal | null> {
    const token = isRecord(payload) ? payload.jwt : undefined;
    if (typeof token !== "string" || token === "") {
      return { error: "TOKEN_REQUIRED", message: "This event must carry the access token as jwt." };
    }
    let identity: AuthIdentity;
    try {
      identity = await authenticateAccessToken(ctx, token);
    } catch (error) {
      const why = refusal(error);
      if (STANDING_ERRORS.has(why.error)) hub.checkSessions(conn.userId!);
      return why;
    }
    if (identity.userId !== conn.userId) {
      return { error: "USER_MISMATCH", message: "The access token belongs to another user than this connection's." };
    }
    return null;
  }

  function sendSessionReady(): void {
    const userId = conn.userId!;
    const send = () => {
      const bundle: SessionReadyPayload = buildSessionReady(ctx, userId);
      hub.sendDirect(conn, "SESSION_READY", { ...bundle });
      // The user's open calls, so a device that was away drops a call that ended meanwhile. A
      // snapshot, not a change: it is neither numbered nor replayed.
      if (hub.isOpen(conn)) socket.emit("CALL_SYNC", { calls: openCallsOf(ctx.db, userId).map((call) => callRecord(ctx.db, call)) });
    };
    const fault = hub.faults.fault("sessionReady", userId);
    if (fault.mode === "withhold") return;
    if (fault.mode === "delay") hub.later(conn, fault.delayMs, send);
    else send();
  }

  /** The answer of an authentication goes out as "authenticated" and, when asked for, as the acknowledgement. */
  async function authenticate(payload: unknown, ack: Ack | undefined): Promise<void> {
    const answer = (body: Payload) => {
      socket.emit("authenticated", body);
      ack?.(body);
    };
    const token = isRecord(payload) && typeof payload.jwt === "string" ? payload.jwt : socket.handshake.auth?.jwt;
    let identity: AuthIdentity;
    try {
      if (typeof token !== "string" || token === "") {
        throw new HttpError(401, "UNAUTHORIZED", "Authenticate with the access token as jwt.");
      }
      identity = await authenticateAccessToken(ctx, token);
    } catch (error) {
      answer({ success: false, ...refusal(error) });
      return;
    }
    if (!hub.isOpen(conn)) return;
    if (conn.userId !== null) {
      // A repeated authentication (a refreshed token) keeps the session and gets the bundle again,
      // as the client waits for one after every success; another user may not take the socket.
      if (conn.userId === identity.userId) {
        answer({ success: true, sessionId: conn.sessionId, userId: conn.userId });
        sendSessionReady();
      } else {
        answer({
          success: false,
          error: "USER_MISMATCH",
          message: "This connection is already authenticated as another user.",
        });
      }
      return;
    }
    if (hub.faults.isRefused(identity.userId)) {
      answer({ success: false, error: "CONNECTION_REFUSED", message: "Connections are refused for now." });
      hub.drop(conn);
      return;
    }
    const session = hub.bind(conn, identity);
    answer({ success: true, sessionId: session.id, userId: identity.userId });
    sendSessionReady();
    sendVoiceRegions(ctx, conn, socket);
  }

  /** The socket's own events, after the gate. */
  const own: Record<OwnEvent, (payload: unknown, ack: Ack | undefined, event: string) => void> = {
    heartbeat(payload) {
      const activeServerId = isRecord(payload) ? payload.activeServerId : undefined;
      if (activeServerId === null) conn.activeServerId = null;
      else if (typeof activeServerId === "string" && hub.isServerMember(activeServerId, conn.userId!)) {
        conn.activeServerId = activeServerId;
      }
      const fault = hub.faults.fault("heartbeatAck", conn.userId!);
      const acknowledge = () => socket.emit("heartbeatAck", { timestamp: Date.now() });
      if (fault.mode === "delay") hub.later(conn, fault.delayMs, acknowledge);
      else if (fault.mode === "normal") acknowledge();
    },
    pong() {
      // Being here is the point: the gate recorded that the socket is alive.
    },
    request_session_ready() {
      sendSessionReady();
    },
    setActiveServer(payload, ack, event) {
      const serverId = isRecord(payload) ? payload.serverId : undefined;
      if (serverId === null || serverId === undefined) conn.activeServerId = null;
      else if (typeof serverId === "string" && hub.isServerMember(serverId, conn.userId!)) conn.activeServerId = serverId;
      else return refuse(event, ack, { error: "NOT_A_MEMBER", message: "You are not a member of that server." });
      ack?.({ success: true });
    },
    resume(payload, ack, event) {
      const sessionId = isRecord(payload) ? payload.sessionId : undefined;
      const lastSeq = isRecord(payload) ? payload.lastSeq : undefined;
      if (typeof sessionId !== "string" || typeof lastSeq !== "number" || !Number.isSafeInteger(lastSeq) || lastSeq < 0) {
        return refuse(event, ack, {
          error: "INVALID_RESUME",
          message: "resume needs sessionId (text) and lastSeq (a whole number from 0).",
        });
      }
      const answer = hub.resume(conn, sessionId, lastSeq);
      ack?.({ success: true, ...answer });
    },
  };

  async function handle(event: string, payload: unknown, ack: Ack | undefined, next: () => void): Promise<void> {
    if (!hub.isOpen(conn)) return;
    if (event === "authenticate") return authenticate(payload, ack);
    if (conn.userId === null) {
      return refuse(event, ack, { error: "NOT_AUTHENTICATED", message: "Authenticate before sending events." });
    }
    if (!TOKENLESS_EVENTS.has(event)) {
      const why = await checkToken(payload);
      if (!hub.isOpen(conn)) return;
      if (why) return refuse(event, ack, why);
    }
    hub.seen(conn);
    // Only the table's own entries: an event named like a member of every object is no handler.
    if (Object.hasOwn(own, event)) {
      let answered = false;
      const once: Ack | undefined = ack
        ? (body) => {
            answered = true;
            ack(body);
          }
        : undefined;
      own[event as OwnEvent](payload, once, event);
      // Events that have nothing to say still answer an acknowledgement, so no sender waits for its time-out.
      if (ack && !answered) ack({ success: true });
      return;
    }
    if (socket.listeners(event).length > 0) return next();
    // Events of features this back end does not serve yet are dropped; an acknowledgement is
    // still answered so the sender does not wait for its time-out.
    hub.log.debug({ event }, "realtime event without a handler");
    if (ack) refuse(event, ack, { error: "UNKNOWN_EVENT", message: `No handler for "${event}".` });
  }

  socket.use((packet, next) => {
    const args: unknown[] = [...packet];
    const event = String(args.shift());
    const ack = typeof args.at(-1) === "function" ? (args.pop() as Ack) : undefined;
    conn.pipeline = conn.pipeline
      .then(() => handle(event, args[0], ack, () => next()))
      .catch((error: unknown) => {
        hub.log.error({ err: error, event }, "realtime event failed");
        if (hub.isOpen(conn)) refuse(event, ack, { error: "INTERNAL_ERROR", message: "The event could not be handled." });
      });
  });
}
