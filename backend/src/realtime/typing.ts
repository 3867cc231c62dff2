// Who is typing. "startTyping" / "stopTyping" in a channel (or a forum post of it) reach the other
// members who may view the channel; "startDMTyping" / "stopDMTyping" reach the other user of the
// conversation, when a message from the typist would be accepted. Names and avatars come from the
// server's records, never from the payload. Typing events are passing events (never replayed). A
// sent message ends its author's typing there at once instead of leaving it to the client's timer.
import type { AppContext } from "../context.js";
import { mayDirectMessage } from "../domain/directMessagePolicy.js";
import { channelViewers, shownName } from "../domain/messages.js";
import { userSummary } from "../domain/profiles.js";
import { blockerIds } from "../domain/relationships.js";
import { channelAccess, memberLook } from "../domain/servers.js";
import { HttpError } from "../errors.js";

/** A typist counts as typing this long after their last start (the client shows 8 s). */
const TYPING_TTL_MS = 10_000;

export type TypingPlace = { channelId: string; threadPostId?: string | null } | { recipientId: string };

interface Audience {
  key: string;
  userIds: string[];
  start: string;
  stop: string;
  payload: Record<string, unknown>;
}

const typists = new WeakMap<AppContext, Map<string, Map<string, number>>>();

function tracked(ctx: AppContext): Map<string, Map<string, number>> {
  let map = typists.get(ctx);
  if (!map) typists.set(ctx, (map = new Map()));
  return map;
}

/** Who hears the user typing at `place`, and what they are told; refusals for places the user may not write to. */
function audienceOf(ctx: AppContext, userId: string, place: TypingPlace, serverId?: unknown): Audience {
  const { db } = ctx;
  if ("recipientId" in place) {
    const refusal = mayDirectMessage(db, userId, place.recipientId);
    if (refusal) throw refusal;
    const me = userSummary(db, userId);
    return {
      key: `dm:${userId}:${place.recipientId}`,
      userIds: [place.recipientId],
      start: "DM_TYPING_START",
      stop: "DM_TYPING_STOP",
      payload: { userId, userName: me.name, displayName: me.name, userAvatar: me.avatarUrl },
    };
  }
  const { channel, access } = channelAccess(db, place.channelId, userId);
  if (typeof serverId === "string" && serverId !== "" && serverId !== channel.server_id) {
    throw new HttpError(404, "CHANNEL_NOT_FOUND", "Channel not found.");
  }
  if (!access.can("SEND_MESSAGES", channel.id)) {
    throw new HttpError(403, "MISSING_PERMISSIONS", "You don't have permission to send messages here.");
  }
  const member = memberLook(db, channel.server_id, userId)!;
  const name = shownName(member);
  const thread = place.threadPostId || null;
  const ignoring = blockerIds(db, userId);
  return {
    key: `channel:${channel.id}:${thread ?? ""}`,
    userIds: channelViewers(access.data, channel.id).filter((id) => id !== userId && !ignoring.has(id)),
    start: "TYPING_START",
    stop: "TYPING_STOP",
    payload: {
      channelId: channel.id,
      ...(thread ? { threadPostId: thread } : {}),
      serverId: channel.server_id,
      userId,
      userName: name,
      displayName: name,
      userAvatar: member.server_avatar_url || member.avatar_url,
    },
  };
}

export function startTyping(ctx: AppContext, userId: string, place: TypingPlace, serverId?: unknown): void {
  const audience = audienceOf(ctx, userId, place, serverId);
  let typing = tracked(ctx).get(audience.key);
  if (!typing) tracked(ctx).set(audience.key, (typing = new Map()));
  typing.set(userId, Date.now() + TYPING_TTL_MS);
  ctx.realtime?.sendLive(audience.userIds, audience.start, audience.payload);
}

/** Ends the user's typing at `place`; answers whether they were typing there. */
export function stopTyping(ctx: AppContext, userId: string, place: TypingPlace, serverId?: unknown): boolean {
  const audience = audienceOf(ctx, userId, place, serverId);
  const typing = tracked(ctx).get(audience.key);
  const until = typing?.get(userId);
  typing?.delete(userId);
  if (typing?.size === 0) tracked(ctx).delete(audience.key);
  ctx.realtime?.sendLive(audience.userIds, audience.stop, audience.payload);
  return until !== undefined && until > Date.now();
}

/** After the user sent a message at `place`: ends their typing there when it is still showing. */
export function endTypingAfterSend(ctx: AppContext, userId: string, place: TypingPlace): void {
  const key =
    "recipientId" in place ? `dm:${userId}:${place.recipientId}` : `channel:${place.channelId}:${place.threadPostId ?? ""}`;
  const until = tracked(ctx).get(key)?.get(userId);
  if (until === undefined || until <= Date.now()) return;
  try {
    stopTyping(ctx, userId, place);
  } catch {
    // The place refuses the user now (a right was lost): nobody is shown them typing anyway.
  }
}
