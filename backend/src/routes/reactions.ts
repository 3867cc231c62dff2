// Reactions family: the toggle the client sends for adding and removing its own reaction, the batch
// read of reaction maps, and the moderators' clearing of all reactions or of one key. Events go to
// the members who may view the channel, or to the two users of a direct conversation.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { dmMessageAccess, participantsOf } from "../domain/directMessages.js";
import {
  channelViewers,
  findChannelMessage,
  findMessage,
  isDirectRow,
  messageAccess,
  messageNotFound,
  reactionMaps,
  shownName,
  type AnyMessageRow,
  type MessageRow,
} from "../domain/messages.js";
import { addReaction, clearReactions, hasReacted, reactionKeys, removeReaction } from "../domain/messageWrites.js";
import { blockBetween } from "../domain/relationships.js";
import { channelAccess, memberNickname, type ServerAccess } from "../domain/servers.js";
import { refuseWhileTimedOut } from "./timeouts.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf } from "./input.js";
import { checkReactionKey, reactionKeyOf } from "./message-input.js";
import { optionalTextList, requiredId } from "./server-input.js";

const MAX_REACTION_KEYS = 20;
const MAX_BATCH = 100;

type MessageParams = { Params: { channelId: string; messageId: string } };
type EmojiParams = { Params: { channelId: string; messageId: string; emoji: string } };

export function reactionsRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  const publish = (access: ServerAccess, row: MessageRow, event: string, payload: Record<string, unknown>) =>
    ctx.events.publish(channelViewers(access.data, row.channel_id), event, {
      messageId: row.id,
      channelId: row.channel_id,
      serverId: row.server_id,
      isDirect: false,
      ...(row.thread_post_id ? { threadPostId: row.thread_post_id } : {}),
      ...payload,
    });

  /** A message the user may react to, with who hears of it and whether adding is allowed. */
  const reactable = (messageId: string, userId: string) => {
    const found = findMessage(db, messageId);
    if (found && isDirectRow(found)) {
      const { row, peerId } = dmMessageAccess(db, messageId, userId);
      return {
        row: row as AnyMessageRow,
        nickname: null,
        mayAdd: blockBetween(db, userId, peerId) === null,
        publish: (event: string, payload: Record<string, unknown>) =>
          ctx.events.publish(participantsOf(row), event, {
            messageId: row.id,
            channelId: null,
            serverId: null,
            isDirect: true,
            senderId: row.sender_id,
            receiverId: row.receiver_id,
            ...payload,
          }),
      };
    }
    const { row, access } = messageAccess(db, messageId, userId);
    return {
      row: row as AnyMessageRow,
      nickname: memberNickname(db, row.server_id, userId),
      mayAdd: access.can("ADD_REACTIONS", row.channel_id),
      publish: (event: string, payload: Record<string, unknown>) => publish(access, row, event, payload),
    };
  };

  app.post("/message_react", { preHandler: auth }, async (request) => {
    const { userId, user } = authOf(request);
    const body = bodyOf(request);
    const reaction = reactionKeyOf(body);
    const { row, nickname, mayAdd, publish: tell } = reactable(requiredId(body, "messageId", "message_id"), userId);
    const serverId = (row as { server_id?: string | null }).server_id;
    if (serverId) refuseWhileTimedOut(db, serverId, userId);
    const mine = hasReacted(db, row.id, reaction, userId);
    const name = shownName({ nickname, display_name: user.display_name });
    const who = { reactionType: reaction, userId, displayName: name, userName: name };

    if (mine) {
      // Taking one's own reaction back needs no right.
      removeReaction(db, row.id, reaction, userId);
      tell("MESSAGE_REACTION_REMOVE", who);
    } else {
      if (!mayAdd) {
        throw new HttpError(403, "MISSING_PERMISSIONS", "You don't have permission to add reactions here.");
      }
      const keys = reactionKeys(db, row.id);
      if (keys.length >= MAX_REACTION_KEYS && !keys.includes(reaction)) {
        throw new HttpError(400, "TOO_MANY_REACTIONS", `A message can carry at most ${MAX_REACTION_KEYS} different reactions.`);
      }
      addReaction(db, row.id, reaction, userId, Date.now());
      tell("MESSAGE_REACTION_ADD", who);
    }
    return { success: true, added: !mine, messageId: row.id, reactionType: reaction, reactions: reactionMaps(db, [row.id]).get(row.id) ?? {} };
  });

  app.post("/api/reactions/batch", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const ids = optionalTextList(bodyOf(request), "messageIds", MAX_BATCH, 64);
    if (!ids) throw badRequest(`"messageIds" must list at most ${MAX_BATCH} message ids.`);
    // Only messages of channels the user may view and read; others are left out silently.
    const readable = new Map<string, boolean>();
    const visible = ids.filter((id) => {
      const row = findMessage(db, id);
      if (!row) return false;
      if (isDirectRow(row)) return row.sender_id === userId || row.receiver_id === userId;
      if (!readable.has(row.channel_id)) {
        try {
          const { access } = channelAccess(db, row.channel_id, userId);
          readable.set(row.channel_id, access.can("READ_MESSAGE_HISTORY", row.channel_id));
        } catch {
          readable.set(row.channel_id, false);
        }
      }
      return readable.get(row.channel_id)!;
    });
    const maps = reactionMaps(db, visible);
    return { success: true, reactions: Object.fromEntries(visible.map((id) => [id, maps.get(id) ?? {}])), message: "OK" };
  });

  /** A message of a channel whose reactions the user may manage. */
  const managed = (userId: string, params: MessageParams["Params"]) => {
    const { channel, access } = channelAccess(db, params.channelId, userId);
    access.require("MANAGE_MESSAGES", channel.id);
    const row = findChannelMessage(db, channel.id, params.messageId);
    if (!row) throw messageNotFound();
    return { access, row };
  };

  app.delete<MessageParams>("/api/channels/:channelId/messages/:messageId/reactions", { preHandler: auth }, async (request) => {
    const { access, row } = managed(authOf(request).userId, request.params);
    const removed = clearReactions(db, row.id);
    if (removed > 0) publish(access, row, "MESSAGE_REACTION_REMOVE_ALL", {});
    return { success: true, removed };
  });

  app.delete<EmojiParams>("/api/channels/:channelId/messages/:messageId/reactions/:emoji", { preHandler: auth }, async (request) => {
    const reaction = checkReactionKey(request.params.emoji, "emoji");
    const { access, row } = managed(authOf(request).userId, request.params);
    const removed = clearReactions(db, row.id, reaction);
    if (removed > 0) publish(access, row, "MESSAGE_REACTION_REMOVE_EMOJI", { reactionType: reaction });
    return { success: true, removed };
  });
}
