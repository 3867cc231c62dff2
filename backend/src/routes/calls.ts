// Direct calls (the calls family): create, join, leave, decline, ignore, cancel, end, and the reads.
// Only a call's two users act on it, only its initiator cancels it; nobody calls a user who blocked
// them or whose call permission ("friends_only", "nobody") shuts them out. A call that rings too long
// ends with "ring_timeout", one whose other user never comes back with "solo_timeout"; both users
// learn every change ("CALL_CREATE", "CALL_UPDATE", "CALL_ENDED" with the reason, "CALL_DELETE").
import type { FastifyBaseLogger, FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { findUserById } from "../domain/accounts.js";
import {
  callHistoryBetween,
  callMembers,
  callRecord,
  createCall,
  endCallRow,
  findCall,
  openCallBetween,
  openCallsOf,
  setCallStatus,
  setMemberState,
  type CallRow,
} from "../domain/calls.js";
import { callDataOf, storeCallMessage } from "../domain/callMessages.js";
import { messageRecord } from "../domain/messages.js";
import { preferencesOf } from "../domain/notifications.js";
import { blockerIds, friendship } from "../domain/relationships.js";
import { HttpError } from "../errors.js";
import { bodyOf } from "./input.js";

type IdParams = { Params: { callId: string } };
type UserParams = { Params: { userId: string } };

const notFound = () => new HttpError(404, "CALL_NOT_FOUND", "Call not found.");

const timers = new WeakMap<AppContext, Map<string, NodeJS.Timeout>>();
/** The server's logger, for ends that run from a timer rather than a request. */
const loggers = new WeakMap<AppContext, FastifyBaseLogger>();

function timersOf(ctx: AppContext): Map<string, NodeJS.Timeout> {
  let map = timers.get(ctx);
  if (!map) timers.set(ctx, (map = new Map()));
  return map;
}

function clearTimer(ctx: AppContext, callId: string): void {
  const map = timersOf(ctx);
  const timer = map.get(callId);
  if (timer) clearTimeout(timer);
  map.delete(callId);
}

function schedule(ctx: AppContext, callId: string, ms: number, run: () => void): void {
  clearTimer(ctx, callId);
  const timer = setTimeout(() => {
    timersOf(ctx).delete(callId);
    run();
  }, ms);
  timer.unref();
  timersOf(ctx).set(callId, timer);
}

const usersOf = (call: CallRow) => [call.initiator_id, call.recipient_id];

function announce(ctx: AppContext, call: CallRow, event: "CALL_CREATE" | "CALL_UPDATE"): void {
  ctx.events.publish(usersOf(call), event, callRecord(ctx.db, findCall(ctx.db, call.id)!));
}

/** Ends a call once; both users learn the reason. */
export function endCall(ctx: AppContext, callId: string, reason: string): void {
  const call = findCall(ctx.db, callId);
  if (!call || call.status === "ended") return;
  clearTimer(ctx, callId);
  const now = Date.now();
  endCallRow(ctx.db, callId, reason, now);
  ctx.events.publish(usersOf(call), "CALL_ENDED", { callId, reason });
  ctx.events.publish(usersOf(call), "CALL_DELETE", { callId, initiatorId: call.initiator_id, dmRecipientId: call.recipient_id });
  leaveCallMessage(ctx, call, reason, now);
}

/** The ended call's entry in the conversation; a failure to write it never keeps the call open. */
function leaveCallMessage(ctx: AppContext, call: CallRow, reason: string, now: number): void {
  try {
    const row = storeCallMessage(ctx.db, call, callDataOf(call, callMembers(ctx.db, call.id), reason, now), now);
    ctx.events.publish(usersOf(call), "MESSAGE_CREATE", messageRecord(ctx.db, row));
  } catch (error) {
    loggers.get(ctx)?.error({ err: error, callId: call.id }, "call message not stored");
  }
}

/** A call of the user that is still open; anyone else gets 404. */
function ownCall(ctx: AppContext, callId: string, userId: string): CallRow {
  const call = findCall(ctx.db, callId);
  if (!call || !usersOf(call).includes(userId)) throw notFound();
  return call;
}

function openOwnCall(ctx: AppContext, callId: string, userId: string): CallRow {
  const call = ownCall(ctx, callId, userId);
  if (call.status === "ended") throw new HttpError(409, "CALL_ENDED", "This call has ended.");
  return call;
}

/** After a change of who is in the call: a lone participant waits for the solo time, nobody left ends it. */
function settle(ctx: AppContext, call: CallRow): void {
  const members = callMembers(ctx.db, call.id);
  const joined = members.filter((m) => m.state === "joined");
  const ringing = members.filter((m) => m.state === "ringing");
  if (joined.length === 0) return endCall(ctx, call.id, "all_participants_left");
  if (ringing.length === 0 && joined.length === 1) {
    if (members.every((m) => m.state === "joined" || m.state === "declined")) return endCall(ctx, call.id, "all_declined");
    schedule(ctx, call.id, ctx.config.media.soloTimeoutMs, () => endCall(ctx, call.id, "solo_timeout"));
    return;
  }
  if (joined.length > 1) clearTimer(ctx, call.id);
}

export function callRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);
  loggers.set(ctx, app.log);

  app.post("/api/calls-v2", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const context = (typeof body.context === "object" && body.context !== null ? body.context : {}) as Record<string, unknown>;
    const recipientId = context.recipientId;
    if ((body.callType ?? "dm") !== "dm") throw new HttpError(400, "VALIDATION_ERROR", "Server voice channels need no call: join the channel.");
    if (typeof recipientId !== "string" || recipientId === userId || !findUserById(db, recipientId)) {
      throw new HttpError(400, "VALIDATION_ERROR", '"context.recipientId" must be another user.');
    }
    if (blockerIds(db, userId).has(recipientId)) throw new HttpError(403, "CALL_NOT_ALLOWED", "You can't call this user.");
    const permission = preferencesOf(db, recipientId).callPermission;
    if (permission === "nobody" || (permission === "friends_only" && !friendship(db, userId, recipientId))) {
      throw new HttpError(403, "CALL_NOT_ALLOWED", "This user doesn't take calls from you.");
    }
    const existing = openCallBetween(db, userId, recipientId);
    if (existing) return callRecord(db, existing);
    const config = (typeof body.config === "object" && body.config !== null ? body.config : {}) as Record<string, unknown>;
    const call = createCall(db, userId, recipientId, config.isVideo === true, Date.now());
    announce(ctx, call, "CALL_CREATE");
    schedule(ctx, call.id, ctx.config.media.ringTimeoutMs, () => {
      const now = findCall(db, call.id);
      if (now && now.status === "ringing") endCall(ctx, call.id, "ring_timeout");
    });
    reply.code(201);
    return callRecord(db, call);
  });

  app.post<IdParams>("/api/calls-v2/:callId/join", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const call = openOwnCall(ctx, request.params.callId, userId);
    setMemberState(db, call.id, userId, "joined", Date.now());
    if (callMembers(db, call.id).filter((m) => m.state === "joined").length > 1) setCallStatus(db, call.id, "active");
    settle(ctx, call);
    announce(ctx, call, "CALL_UPDATE");
    return { success: true, ...callRecord(db, findCall(db, call.id)!) };
  });

  const leaving = (state: "left" | "declined" | "ignored") => async (request: { params: { callId: string } } & Parameters<typeof authOf>[0]) => {
    const { userId } = authOf(request);
    const call = openOwnCall(ctx, request.params.callId, userId);
    setMemberState(db, call.id, userId, state, Date.now());
    if (state !== "ignored") settle(ctx, call);
    if (findCall(db, call.id)!.status !== "ended") announce(ctx, call, "CALL_UPDATE");
    return { success: true };
  };
  app.post<IdParams>("/api/calls-v2/:callId/leave", { preHandler: auth }, leaving("left"));
  app.post<IdParams>("/api/calls-v2/:callId/decline", { preHandler: auth }, leaving("declined"));
  app.post<IdParams>("/api/calls-v2/:callId/ignore", { preHandler: auth }, leaving("ignored"));

  app.post<IdParams>("/api/calls-v2/:callId/cancel", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const call = openOwnCall(ctx, request.params.callId, userId);
    if (call.initiator_id !== userId) throw new HttpError(403, "NOT_INITIATOR", "Only the caller can cancel this call.");
    endCall(ctx, call.id, "cancelled");
    return { success: true };
  });

  app.post<IdParams>("/api/calls-v2/:callId/end", { preHandler: auth }, async (request) => {
    const call = openOwnCall(ctx, request.params.callId, authOf(request).userId);
    endCall(ctx, call.id, "ended");
    return { success: true };
  });

  app.get<IdParams>("/api/calls-v2/:callId/participants", { preHandler: auth }, async (request) => {
    const call = ownCall(ctx, request.params.callId, authOf(request).userId);
    const participants = Object.values(callRecord(db, call).participants);
    return { participants, totalParticipants: participants.length };
  });

  app.get("/api/calls-v2/active", { preHandler: auth }, async (request) => ({
    calls: openCallsOf(db, authOf(request).userId).map((call) => callRecord(db, call)),
  }));

  app.get<UserParams>("/api/calls-v2/dm/history/:userId", { preHandler: auth }, async (request) => ({
    calls: callHistoryBetween(db, authOf(request).userId, request.params.userId).map((call) => callRecord(db, call)),
  }));

  app.get<UserParams>("/api/calls-v2/dm/:userId", { preHandler: auth }, async (request) => {
    const call = openCallBetween(db, authOf(request).userId, request.params.userId);
    if (!call) throw notFound();
    return callRecord(db, call);
  });
}
