// Friends family: the friend list with presence, incoming and sent requests, sending, accepting,
// rejecting and cancelling requests, removing friends, blocking and unblocking, the block list, user
// search, people from the user's servers to suggest, the relationship status with one user, and
// mutual friends and servers. A block stands
// between two users both ways: no request and no direct message passes it, and the blocked user
// sees the blocker offline. Both users of every change hear of it ("FRIEND_*" events, carrying the
// request's nonce so the acting client recognises its own change); requests and acceptances also
// reach the inbox.
import type { FastifyInstance } from "fastify";
import { findUserById } from "../domain/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { addInboxEntry, excerpt, push, removeInboxEntriesFrom } from "../domain/notifications.js";
import { presenceOf } from "../domain/presence.js";
import { findProfile, userSummaries, userSummary, type UserSummary } from "../domain/profiles.js";
import {
  acceptFriendRequest,
  blockBetween,
  blockedPage,
  blockUser,
  createFriendRequest,
  deleteFriendRequest,
  deleteFriendship,
  friendRequestPage,
  searchUsers,
  unblockUser,
  friendIds,
  friendRequest,
  friendship,
  relationshipStatus,
  serverNeighbours,
  sharedServerIds,
  type FriendRequestRow,
  type FriendshipRow,
} from "../domain/relationships.js";
import { findServer } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, queryOf } from "./input.js";
import { nonceOf, optionalInteger, requiredId } from "./server-input.js";

const MAX_LIST = 500;
const REQUEST_MESSAGE_MAX = 500;
const SUGGESTIONS_DEFAULT = 6;
const SUGGESTIONS_MAX = 20;

type UserParams = { Params: { userId: string } };

const iso = (ms: number) => new Date(ms).toISOString();

/** The other user of a friend change must exist and be someone else. */
function otherUser(ctx: AppContext, me: string, id: string) {
  if (id === me) throw badRequest("That is your own account.", "CANNOT_TARGET_SELF");
  const user = findUserById(ctx.db, id);
  if (!user || user.account_state === "deleted") throw new HttpError(404, "USER_NOT_FOUND", "User not found.");
  return user;
}

/** What a friend row or event shows of the other user, with presence as the viewer sees it. */
function details(ctx: AppContext, userId: string, viewerId: string, summary = userSummary(ctx.db, userId)) {
  const presence = presenceOf(ctx).seenBy(userId, viewerId);
  return {
    name: summary.name,
    username: summary.username,
    avatarUrl: summary.avatarUrl,
    isOnline: presence.isOnline,
    statusType: presence.statusType,
    statusText: presence.statusText,
    statusEmoji: presence.statusEmoji,
    lastSeen: presence.lastSeen,
    bio: findProfile(ctx.db, userId)?.bio ?? "",
    customStatus: presence.statusText,
  };
}

const peopleDetails = (summary: UserSummary | undefined) => ({
  name: summary?.name ?? "Unknown User",
  username: summary?.username ?? "unknown",
  avatarUrl: summary?.avatarUrl ?? "",
});

/** A request as the lists and "FRIEND_REQUEST_CREATE" carry it: both users' details, flat and nested. */
function requestRecord(row: FriendRequestRow, people: Map<string, UserSummary>) {
  const sender = peopleDetails(people.get(row.sender_id));
  const receiver = peopleDetails(people.get(row.receiver_id));
  return {
    id: row.id,
    requestId: row.id,
    senderId: row.sender_id,
    receiverId: row.receiver_id,
    status: "pending",
    message: row.message,
    createdAt: iso(row.created_at),
    updatedAt: iso(row.created_at),
    sender: { id: row.sender_id, ...sender },
    senderName: sender.name,
    senderUsername: sender.username,
    senderAvatarUrl: sender.avatarUrl,
    senderDetails: sender,
    receiver: { id: row.receiver_id, ...receiver },
    receiverName: receiver.name,
    receiverUsername: receiver.username,
    receiverAvatarUrl: receiver.avatarUrl,
    receiverDetails: receiver,
  };
}

export function friendsRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);
  // The block routes name their target as `userId`.
  const authTarget = requireAuth(ctx, { bodyUserIdIsTarget: true });

  const listWindow = (query: Record<string, unknown>) => ({
    limit: optionalInteger(query, "limit", 1, MAX_LIST) ?? MAX_LIST,
    offset: optionalInteger(query, "offset", 0, 1_000_000) ?? 0,
  });

  /** "FRIEND_ADD" to both users, each with the other's details. */
  const announceFriendship = (row: FriendshipRow, actorId: string, otherId: string, nonce: string | undefined) => {
    for (const [viewer, about] of [
      [actorId, otherId],
      [otherId, actorId],
    ] as const) {
      ctx.events.publish([viewer], "FRIEND_ADD", {
        id: row.id,
        userId: actorId,
        friendId: otherId,
        status: "friends",
        createdAt: iso(row.created_at),
        updatedAt: iso(row.created_at),
        details: details(ctx, about, viewer),
        ...(nonce ? { nonce } : {}),
      });
    }
  };

  /** Turns the request from `senderId` to `receiverId` into a friendship and tells both. */
  const accept = (request: FriendRequestRow, nonce: string | undefined) => {
    const now = Date.now();
    const row = acceptFriendRequest(db, request, now);
    const { sender_id: senderId, receiver_id: receiverId } = request;
    ctx.events.publish([senderId, receiverId], "FRIEND_REQUEST_ACCEPT", {
      id: request.id,
      senderId,
      receiverId,
      ...(nonce ? { nonce } : {}),
    });
    announceFriendship(row, receiverId, senderId, nonce);
    const name = userSummary(db, receiverId).name;
    addInboxEntry(ctx, senderId, { type: "friend_accepted", title: `${name} accepted your friend request`, body: "", senderId: receiverId }, now);
    push(ctx, senderId, { type: "friend_accepted", title: name, body: "Accepted your friend request", data: { senderId: receiverId } });
    return row;
  };

  app.get("/friends/list", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const { limit, offset } = listWindow(queryOf(request));
    const ids = friendIds(db, userId);
    const page = ids.slice(offset, offset + limit);
    const people = userSummaries(db, page);
    reply.header("Cache-Control", "no-store");
    return {
      success: true,
      friends: page.map((friendId) => {
        const row = friendship(db, userId, friendId)!;
        const shown = details(ctx, friendId, userId, people.get(friendId));
        return {
          id: row.id,
          userId: friendId,
          friendId,
          otherUserId: friendId,
          status: "friends",
          createdAt: iso(row.created_at),
          updatedAt: iso(row.created_at),
          profile: shown,
          ...shown,
        };
      }),
      total: ids.length,
    };
  });

  // People the caller may know: members of the caller's servers who are not friends, not blocked
  // either way and not deleted, those sharing the most servers first.
  app.get("/friends/suggestions", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const limit = optionalInteger(queryOf(request), "limit", 1, SUGGESTIONS_MAX) ?? SUGGESTIONS_DEFAULT;
    const friends = new Set(friendIds(db, userId));
    const candidates = [...serverNeighbours(db, userId)]
      .filter(([id]) => !friends.has(id) && blockBetween(db, userId, id) === null)
      .filter(([id]) => findUserById(db, id)?.account_state === "active")
      .sort((a, b) => b[1].length - a[1].length)
      .slice(0, limit);
    const people = userSummaries(db, candidates.map(([id]) => id));
    reply.header("Cache-Control", "no-store");
    return {
      success: true,
      suggestions: candidates.map(([id, servers]) => {
        const summary = people.get(id);
        return {
          userId: id,
          name: summary?.name ?? "",
          username: summary?.username ?? "",
          avatarUrl: summary?.avatarUrl ?? "",
          isOnline: presenceOf(ctx).seenBy(id, userId).isOnline,
          mutualServers: servers.length,
        };
      }),
    };
  });

  const requestList = (column: "receiver_id" | "sender_id", userId: string, query: Record<string, unknown>) => {
    const { limit, offset } = listWindow(query);
    const { rows, total } = friendRequestPage(db, column, userId, limit, offset);
    const people = userSummaries(db, rows.flatMap((row) => [row.sender_id, row.receiver_id]));
    return { requests: rows.map((row) => requestRecord(row, people)), total };
  };

  app.get("/friends/requests", { preHandler: auth }, async (request) => {
    const { requests, total } = requestList("receiver_id", authOf(request).userId, queryOf(request));
    return { success: true, requests, total };
  });

  app.get("/friends/sent-requests", { preHandler: auth }, async (request) => {
    const { requests, total } = requestList("sender_id", authOf(request).userId, queryOf(request));
    return { success: true, sent_requests: requests, requests, total };
  });

  app.post("/friends/add", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const receiver = otherUser(ctx, userId, requiredId(body, "friendId", "receiverId"));
    const message = (optionalText(body, "message", REQUEST_MESSAGE_MAX) ?? "").trim();
    const nonce = nonceOf(body);
    const block = blockBetween(db, userId, receiver.id);
    if (block === "blocked_by_me") throw new HttpError(403, "BLOCKED_BY_SENDER", "You have blocked this user. Unblock them first.");
    if (block === "blocked_by_them") throw new HttpError(403, "BLOCKED_BY_RECEIVER", "This user isn't accepting friend requests from you.");
    if (friendship(db, userId, receiver.id)) throw new HttpError(409, "ALREADY_FRIENDS", "You're already friends with this user.");
    if (friendRequest(db, userId, receiver.id)) {
      throw new HttpError(409, "REQUEST_ALREADY_SENT", "You've already sent this user a friend request.");
    }
    const people = () => userSummaries(db, [userId, receiver.id]);
    // They asked first: asking back is accepting.
    const theirs = friendRequest(db, receiver.id, userId);
    if (theirs) {
      accept(theirs, undefined);
      const record = requestRecord(theirs, people());
      return { success: true, accepted: true, request: { ...record, receiverDetails: record.senderDetails } };
    }

    const now = Date.now();
    const row = createFriendRequest(db, userId, receiver.id, message, now);
    const record = requestRecord(row, people());
    ctx.events.publish([userId, receiver.id], "FRIEND_REQUEST_CREATE", { ...record, ...(nonce ? { nonce } : {}) });
    addInboxEntry(
      ctx,
      receiver.id,
      { type: "friend_request", title: `${record.senderName} sent you a friend request`, body: excerpt(message), senderId: userId },
      now,
    );
    push(ctx, receiver.id, { type: "friend_request", title: record.senderName, body: "Sent you a friend request", data: { senderId: userId } });
    return { success: true, request: record };
  });

  const incoming = (userId: string, senderId: string) => {
    const request = friendRequest(db, senderId, userId);
    if (!request) throw new HttpError(404, "REQUEST_NOT_FOUND", "There is no friend request from this user.");
    return request;
  };

  app.post("/friends/requests/accept", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const pending = incoming(userId, requiredId(body, "senderId"));
    const friend = accept(pending, nonceOf(body));
    return { success: true, message: "Friend request accepted", friendshipId: friend.id };
  });

  /** A request withdrawn or turned down: it goes, and both users hear of it. */
  const dropRequest = (row: FriendRequestRow, nonce: string | undefined) => {
    deleteFriendRequest(db, row.id);
    ctx.events.publish([row.sender_id, row.receiver_id], "FRIEND_REQUEST_DECLINE", {
      id: row.id,
      senderId: row.sender_id,
      receiverId: row.receiver_id,
      ...(nonce ? { nonce } : {}),
    });
  };

  app.post("/friends/requests/reject", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    dropRequest(incoming(userId, requiredId(body, "senderId")), nonceOf(body));
    return { success: true, message: "Friend request rejected" };
  });

  app.post("/friends/requests/cancel", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const sent = friendRequest(db, userId, requiredId(body, "receiverId"));
    if (!sent) throw new HttpError(404, "REQUEST_NOT_FOUND", "You have no pending request to this user.");
    dropRequest(sent, nonceOf(body));
    // The request's inbox entry goes with it.
    removeInboxEntriesFrom(db, sent.receiver_id, userId, "friend_request");
    return { success: true, message: "Friend request canceled" };
  });

  app.post("/friends/remove", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const friendId = requiredId(body, "friendId");
    const row = friendship(db, userId, friendId);
    if (!row) throw new HttpError(404, "NOT_FRIENDS", "You're not friends with this user.");
    deleteFriendship(db, row.id);
    const nonce = nonceOf(body);
    ctx.events.publish([userId, friendId], "FRIEND_REMOVE", {
      id: row.id,
      userId,
      friendId,
      status: "friends",
      ...(nonce ? { nonce } : {}),
    });
    return { success: true, message: "Friend removed" };
  });

  app.post("/friends/block", { preHandler: authTarget }, async (request) => {
    const { userId } = authOf(request);
    const target = otherUser(ctx, userId, requiredId(bodyOf(request), "userId", "friendId"));
    const now = Date.now();
    const added = blockUser(db, userId, target.id, now);
    if (added) {
      // The row's id is the blocked user's: the blocker's list and its optimistic row use it too.
      ctx.events.publish([userId, target.id], "FRIEND_ADD", {
        id: target.id,
        userId,
        friendId: target.id,
        status: "blocked",
        createdAt: iso(now),
        updatedAt: iso(now),
      });
      presenceOf(ctx).tell(userId, [target.id]);
    }
    return { success: true, message: "User blocked" };
  });

  app.post("/friends/unblock", { preHandler: authTarget }, async (request) => {
    const { userId } = authOf(request);
    const targetId = requiredId(bodyOf(request), "userId", "friendId");
    if (unblockUser(db, userId, targetId)) {
      ctx.events.publish([userId, targetId], "FRIEND_REMOVE", { id: targetId, userId, friendId: targetId, status: "blocked" });
      presenceOf(ctx).tell(userId, [targetId]);
    }
    return { success: true, message: "User unblocked" };
  });

  app.get("/friends/blocked", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const query = queryOf(request);
    const { limit, offset } = listWindow(query);
    const search = (optionalText(query, "query", 100) ?? "").trim();
    const { rows, count } = blockedPage(db, userId, search, limit, offset);
    const people = userSummaries(db, rows.map((row) => row.blocked_id));
    return {
      success: true,
      blockedUsers: rows.map((row) => ({ ...peopleDetails(people.get(row.blocked_id)), id: row.blocked_id, blockedAt: iso(row.created_at) })),
      count,
    };
  });

  // Anyone active may be found, except people who blocked the searcher.
  app.get("/friends/search", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const query = queryOf(request);
    const text = (optionalText(query, "query", 100) ?? optionalText(query, "q", 100) ?? "").trim();
    const limit = optionalInteger(query, "limit", 1, 100) ?? 25;
    const offset = optionalInteger(query, "offset", 0, 100_000) ?? 0;
    if (text === "") return { success: true, users: [], total: 0 };
    const { ids, total } = searchUsers(db, userId, text, limit, offset);
    const people = userSummaries(db, ids);
    const presence = presenceOf(ctx).seenByMany(ids, userId);
    return {
      success: true,
      users: ids.map((id) => ({
        ...people.get(id)!,
        isOnline: presence.get(id)!.isOnline,
        statusType: presence.get(id)!.statusType,
        relationship: relationshipStatus(db, userId, id),
      })),
      total,
    };
  });

  app.get<UserParams>("/friends/status/:userId", { preHandler: auth }, async (request) => {
    return { success: true, status: relationshipStatus(db, authOf(request).userId, request.params.userId) };
  });

  app.get<UserParams>("/friends/mutual/:userId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const other = request.params.userId;
    const theirs = new Set(other === userId || blockBetween(db, userId, other) ? [] : friendIds(db, other));
    const mutual = friendIds(db, userId).filter((id) => theirs.has(id));
    const people = userSummaries(db, mutual);
    const list = mutual.map((id) => people.get(id)!).filter(Boolean);
    return { success: true, mutual_friends: list, mutualFriends: list };
  });

  app.get<UserParams>("/friends/mutual-servers/:userId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const other = request.params.userId;
    const list = (other === userId ? [] : sharedServerIds(db, userId, other)).map((id) => {
      const server = findServer(db, id)!;
      return { id, name: server.name, icon: server.icon_url || null };
    });
    return { success: true, mutual_servers: list, mutualServers: list };
  });
}
