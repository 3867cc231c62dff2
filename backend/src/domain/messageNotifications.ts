// Who a new message notifies and how. A channel message files inbox entries for the members it
// mentions (by name, by role, @everyone / @here) and for the author of the message it replies to,
// and pops up for each viewer as their notification level says ("all": every message, "mentions":
// only what concerns them, "nothing"). Suppression of @everyone and role mentions (the user's own
// choice or the server's) applies to both. A direct message pops up for its receiver. Nobody is
// notified by someone they blocked, and a silent message pops up for no one.
import type { AppContext } from "../context.js";
import type { ChannelRow } from "./servers.js";
import {
  channelViewers,
  findChannelMessage,
  parseMentionTokens,
  type DirectMessageRow,
  type MessageRecord,
  type MessageRow,
  type ResolvedMentions,
} from "./messages.js";
import {
  addInboxEntry,
  effectiveLevel,
  excerpt,
  ignores,
  preferencesOf,
  push,
  serverDefaults,
  type InboxType,
} from "./notifications.js";
import type { ServerPermissionData } from "./servers.js";

const LINES: Record<Exclude<InboxType, "friend_request" | "friend_accepted">, string> = {
  message_mention: "mentioned you",
  message_everyone: "mentioned @everyone",
  message_here: "mentioned @here",
  message_reply: "replied to you",
};

/** Per notified user, why the message concerns them, by precedence. */
function concerns(ctx: AppContext, data: ServerPermissionData, row: MessageRow, mentions: ResolvedMentions | null): Map<string, InboxType> {
  const reasons = new Map<string, InboxType>();
  const defaults = serverDefaults(ctx.db, row.server_id);
  const suppressed = (userId: string, kind: "everyone" | "roles") => {
    const prefs = preferencesOf(ctx.db, userId);
    return kind === "everyone" ? prefs.suppressEveryone || defaults.suppressEveryone : prefs.suppressRoles || defaults.suppressRoles;
  };
  const notified = mentions?.notified ?? new Set<string>();
  for (const user of mentions?.users ?? []) if (notified.has(user.id)) reasons.set(user.id, "message_mention");

  if (row.reply_to_id) {
    const parent = findChannelMessage(ctx.db, row.channel_id, row.reply_to_id);
    const author = parent?.sender_id;
    if (author && author !== row.sender_id && !reasons.has(author) && channelViewers(data, row.channel_id).includes(author)) {
      reasons.set(author, "message_reply");
    }
  }
  if (mentions && mentions.roleIds.length > 0) {
    for (const [userId, roles] of data.memberRoles) {
      if (reasons.has(userId) || !notified.has(userId) || !roles.some((id) => mentions.roleIds.includes(id))) continue;
      if (!suppressed(userId, "roles")) reasons.set(userId, "message_mention");
    }
  }
  if (mentions?.everyone) {
    const type = parseMentionTokens(row.content).everyone ? "message_everyone" : "message_here";
    for (const userId of notified) if (!reasons.has(userId) && !suppressed(userId, "everyone")) reasons.set(userId, type);
  }
  return reasons;
}

export function notifyChannelMessage(
  ctx: AppContext,
  data: ServerPermissionData,
  channel: ChannelRow,
  row: MessageRow,
  record: MessageRecord,
  mentions: ResolvedMentions | null,
): void {
  const now = row.created_at;
  const reasons = concerns(ctx, data, row, mentions);
  const where = `#${channel.name}`;
  for (const [userId, type] of reasons) {
    if (ignores(ctx.db, userId, row.sender_id)) continue;
    addInboxEntry(
      ctx,
      userId,
      {
        type,
        title: `${record.senderName} ${LINES[type as keyof typeof LINES]} in ${where}`,
        body: excerpt(row.content),
        senderId: row.sender_id,
        serverId: row.server_id,
        channelId: row.channel_id,
        messageId: row.id,
        threadId: row.thread_post_id ?? null,
      },
      now,
    );
  }
  if (row.suppress_notifications === 1) return;
  for (const userId of channelViewers(data, row.channel_id)) {
    if (userId === row.sender_id || ignores(ctx.db, userId, row.sender_id)) continue;
    const level = effectiveLevel(ctx.db, userId, row.channel_id, row.server_id, Date.now());
    const concerned = reasons.has(userId);
    if (level === "nothing" || (level === "mentions" && !concerned)) continue;
    push(ctx, userId, {
      type: concerned ? "mention" : "message",
      title: `${record.senderName} (${where}, ${data.server.name})`,
      body: row.content,
      data: {
        serverId: row.server_id,
        channelId: row.channel_id,
        senderId: row.sender_id,
        senderAvatar: absoluteUrl(ctx, record.senderAvatar),
        messageId: row.id,
        mentions: record.mentions,
      },
    });
  }
}

export function notifyDirectMessage(ctx: AppContext, row: DirectMessageRow, record: MessageRecord): void {
  if (row.suppress_notifications === 1 || ignores(ctx.db, row.receiver_id, row.sender_id)) return;
  push(ctx, row.receiver_id, {
    type: "dm_message",
    title: record.senderName,
    body: row.content,
    // The receiver's conversation is named by the sender: "/dm/<channelId>" opens it.
    data: {
      senderId: row.sender_id,
      channelId: row.sender_id,
      senderAvatar: absoluteUrl(ctx, record.senderAvatar),
      messageId: row.id,
      mentions: record.mentions,
    },
  });
}

/** A picture address as notifications carry it: absolute, on this back end when it was a path. */
function absoluteUrl(ctx: AppContext, value: string | null | undefined): string | null {
  if (!value) return null;
  try {
    return new URL(value, ctx.publicUrl()).href;
  } catch {
    return null;
  }
}
