// The people side of the realtime socket: typing ("startTyping", "stopTyping", "startDMTyping",
// "stopDMTyping"), the member list of a server by range ("REQUEST_MEMBER_LIST" answered with
// "MEMBER_LIST_DATA", "MEMBER_LIST_SUBSCRIBE" / "MEMBER_LIST_UNSUBSCRIBE" for "MEMBER_LIST_UPDATE"
// while the range is on screen), member batches ("REQUEST_SERVER_MEMBERS" answered with
// "SERVER_MEMBERS_CHUNK"), and presence fed by the hub's reports of users connecting and leaving.
// A refused request answers its acknowledgement, else an "error" event; a member-list request the
// client waits for is answered with `error` in its own event instead, so the client shows its retry.
import type { Socket } from "socket.io";
import type { AppContext } from "../context.js";
import { memberEntries, memberListData, memberListRow, serverMemberRecord } from "../domain/members.js";
import { presenceOf } from "../domain/presence.js";
import { findServer, isMember, type ServerRow } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import type { Connection, RealtimeHub } from "./hub.js";
import { startTyping, stopTyping } from "./typing.js";

type Payload = Record<string, unknown>;
type Ack = (answer: unknown) => void;

const isRecord = (value: unknown): value is Payload => typeof value === "object" && value !== null && !Array.isArray(value);

const MAX_RANGE_ROWS = 1000;
const MAX_MEMBER_BATCH = 1000;

const invalid = (message: string) => new HttpError(400, "VALIDATION_ERROR", message);

function idOf(payload: Payload, name: string): string {
  const value = payload[name];
  if (typeof value !== "string" || value === "" || value.length > 64) throw invalid(`"${name}" must be an id.`);
  return value;
}

function wholeNumber(payload: Payload, name: string, fallback: number, max: number): number {
  const value = payload[name] ?? fallback;
  if (typeof value !== "number" || !Number.isInteger(value) || value < 0 || value > max) {
    throw invalid(`"${name}" must be a whole number from 0 to ${max}.`);
  }
  return value;
}

function rangeOf(payload: Payload): { rangeStart: number; rangeEnd: number } {
  const rangeStart = wholeNumber(payload, "rangeStart", 0, Number.MAX_SAFE_INTEGER);
  const rangeEnd = wholeNumber(payload, "rangeEnd", rangeStart + 99, Number.MAX_SAFE_INTEGER);
  if (rangeEnd < rangeStart || rangeEnd - rangeStart >= MAX_RANGE_ROWS) {
    throw invalid(`The range must run forward and cover at most ${MAX_RANGE_ROWS} rows.`);
  }
  return { rangeStart, rangeEnd };
}

interface Subscription {
  conn: Connection;
  serverId: string;
  rangeStart: number;
  rangeEnd: number;
}

/** Live member-list subscriptions, one per socket (a socket watches the server on its screen). */
class MemberLists {
  private readonly bySocket = new Map<Socket, Subscription>();

  constructor(
    private readonly ctx: AppContext,
    private readonly hub: RealtimeHub,
  ) {}

  subscribe(subscription: Subscription): void {
    this.bySocket.set(subscription.conn.socket, subscription);
  }

  unsubscribe(socket: Socket, serverId?: string): void {
    const current = this.bySocket.get(socket);
    if (current && (serverId === undefined || current.serverId === serverId)) this.bySocket.delete(socket);
  }

  /** Members joining or leaving change the lists of everyone watching that server. */
  published(recipients: string[], event: string, payload: Payload): void {
    const serverId = typeof payload.serverId === "string" ? payload.serverId : null;
    if (!serverId) return;
    if (event === "SERVER_DELETE") {
      // The server is gone for these users (deleted, or they left it).
      for (const [socket, sub] of this.bySocket) {
        if (sub.serverId === serverId && recipients.includes(sub.conn.userId!)) this.bySocket.delete(socket);
      }
      return;
    }
    const userId = typeof payload.userId === "string" ? payload.userId : null;
    if (!userId || (event !== "SERVER_MEMBER_ADD" && event !== "SERVER_MEMBER_REMOVE")) return;
    const server = findServer(this.ctx.db, serverId);
    for (const [socket, sub] of this.bySocket) {
      if (sub.serverId !== serverId) continue;
      if (sub.conn.userId === userId || !this.hub.isOpen(sub.conn)) {
        this.bySocket.delete(socket);
        continue;
      }
      if (event === "SERVER_MEMBER_REMOVE") {
        this.hub.sendDirect(sub.conn, "MEMBER_LIST_UPDATE", { serverId, type: "remove", member: { id: userId } });
        continue;
      }
      const entry = server && memberEntries(this.ctx, server, sub.conn.userId!, [userId])[0];
      if (entry) this.hub.sendDirect(sub.conn, "MEMBER_LIST_UPDATE", { serverId, type: "add", member: memberListRow(entry) });
    }
  }

  /** A member's name, avatar or tag changed: watchers of the servers they are in get the new row. */
  memberChanged(userId: string): void {
    for (const sub of this.bySocket.values()) {
      if (!this.hub.isOpen(sub.conn)) continue;
      const server = findServer(this.ctx.db, sub.serverId);
      const entry = server && memberEntries(this.ctx, server, sub.conn.userId!, [userId])[0];
      if (entry) this.hub.sendDirect(sub.conn, "MEMBER_LIST_UPDATE", { serverId: sub.serverId, type: "update", member: memberListRow(entry) });
    }
  }
}

const memberLists = new WeakMap<AppContext, MemberLists>();

/** Tells watching member lists that a member's row changed (profile, avatar, nickname). */
export function memberRowChanged(ctx: AppContext, userId: string): void {
  memberLists.get(ctx)?.memberChanged(userId);
}

/** Once per hub: presence follows connections, member lists follow membership events. */
export function attachPeople(ctx: AppContext, hub: RealtimeHub): void {
  const presence = presenceOf(ctx);
  hub.onConnectivity({ online: (userId) => presence.connected(userId), offline: (userId) => presence.disconnected(userId) });
  const lists = new MemberLists(ctx, hub);
  memberLists.set(ctx, lists);
  hub.onPublish((userIds, event, payload) => lists.published(userIds, event, payload));
}

/** The per-socket handlers (a realtime module). */
export function registerPeopleEvents(socket: Socket, ctx: AppContext): void {
  const hub = ctx.realtime!;
  const lists = () => memberLists.get(ctx)!;
  socket.on("disconnect", () => lists().unsubscribe(socket));

  const member = (serverId: string, userId: string): ServerRow => {
    const server = findServer(ctx.db, serverId);
    if (!server || !isMember(ctx.db, serverId, userId)) throw new HttpError(404, "SERVER_NOT_FOUND", "Server not found.");
    return server;
  };

  const on = (event: string, run: (conn: Connection, payload: Payload) => Payload | void, answerError?: (conn: Connection, payload: Payload, why: HttpError) => void) =>
    socket.on(event, (payload: unknown, ...rest: unknown[]) => {
      const ack = typeof rest.at(-1) === "function" ? (rest.at(-1) as Ack) : undefined;
      const conn = hub.connectionOf(socket);
      if (!conn) return;
      const fields = isRecord(payload) ? payload : {};
      try {
        const answer = run(conn, fields);
        ack?.({ success: true, ...answer });
      } catch (error) {
        if (!(error instanceof HttpError)) hub.log.error({ err: error, event }, "realtime event failed");
        const why = error instanceof HttpError ? error : new HttpError(500, "INTERNAL_ERROR", "The event could not be handled.");
        if (answerError) answerError(conn, fields, why);
        if (ack) ack({ success: false, error: why.code, message: why.message });
        else if (!answerError) socket.emit("error", { event, error: why.code, message: why.message });
      }
    });

  on("startTyping", (conn, p) =>
    startTyping(ctx, conn.userId!, { channelId: idOf(p, "channelId"), threadPostId: p.threadPostId as string | null }, p.serverId),
  );
  on("stopTyping", (conn, p) => {
    stopTyping(ctx, conn.userId!, { channelId: idOf(p, "channelId"), threadPostId: p.threadPostId as string | null }, p.serverId);
  });
  on("startDMTyping", (conn, p) => startTyping(ctx, conn.userId!, { recipientId: idOf(p, "recipientId") }));
  on("stopDMTyping", (conn, p) => {
    stopTyping(ctx, conn.userId!, { recipientId: idOf(p, "recipientId") });
  });

  const listFailed = (event: string) => (conn: Connection, p: Payload, why: HttpError) =>
    hub.sendDirect(conn, event, { serverId: typeof p.serverId === "string" ? p.serverId : null, error: why.code, message: why.message });

  on(
    "REQUEST_MEMBER_LIST",
    (conn, p) => {
      const { rangeStart, rangeEnd } = rangeOf(p);
      const server = member(idOf(p, "serverId"), conn.userId!);
      hub.sendDirect(conn, "MEMBER_LIST_DATA", memberListData(ctx, server, conn.userId!, rangeStart, rangeEnd));
    },
    listFailed("MEMBER_LIST_DATA"),
  );
  on("MEMBER_LIST_SUBSCRIBE", (conn, p) => {
    const range = rangeOf(p);
    const server = member(idOf(p, "serverId"), conn.userId!);
    lists().subscribe({ conn, serverId: server.id, ...range });
  });
  on("MEMBER_LIST_UNSUBSCRIBE", (_conn, p) => lists().unsubscribe(socket, idOf(p, "serverId")));

  on(
    "REQUEST_SERVER_MEMBERS",
    (conn, p) => {
      const server = member(idOf(p, "serverId"), conn.userId!);
      const offset = wholeNumber(p, "offset", 0, Number.MAX_SAFE_INTEGER);
      const limit = Math.max(1, wholeNumber(p, "limit", 100, MAX_MEMBER_BATCH));
      const onlineOnly = p.online === true;
      const everyone = memberEntries(ctx, server, conn.userId!);
      const wanted = onlineOnly ? everyone.filter((entry) => entry.isOnline) : everyone;
      hub.sendDirect(conn, "SERVER_MEMBERS_CHUNK", {
        serverId: server.id,
        members: wanted.slice(offset, offset + limit).map(serverMemberRecord),
        onlineOnly,
        total: wanted.length,
        hasMore: offset + limit < wanted.length,
        offset,
      });
    },
    listFailed("SERVER_MEMBERS_CHUNK"),
  );
}
