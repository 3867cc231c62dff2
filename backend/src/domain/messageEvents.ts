// Who is told about a message change, and with what: message events go to the members who may view
// the channel; each of them also gets the change to their own unread and mention counts
// ("UNREAD_COUNT_UPDATE" / "UNREAD_COUNT_BATCH"), and acknowledgements go to the reader's own
// sessions only.
import type { AppContext } from "../context.js";
import type { Database } from "../db/database.js";
import { channelViewers, type MessageRecord, type MessageRow } from "./messages.js";
import { channelCounts, isUnreadFor, mentionCount, readThrough } from "./readState.js";
import type { ServerPermissionData } from "./servers.js";

type Payload = Record<string, unknown>;

const countUpdate = (row: Pick<MessageRow, "channel_id" | "server_id">, extra: Payload): Payload => ({
  channelId: row.channel_id,
  serverId: row.server_id,
  contentType: "channel",
  ...extra,
});

const currentMentions = (db: Database, userId: string, row: MessageRow) =>
  mentionCount(db, userId, row.channel_id, readThrough(db, userId, row.channel_id, row.server_id));

/** A new message: the record (with the sender's nonce) to every viewer, and unread increments. */
export function publishCreated(
  ctx: AppContext,
  data: ServerPermissionData,
  row: MessageRow,
  record: MessageRecord,
  notified: Set<string>,
): void {
  const viewers = channelViewers(data, row.channel_id);
  ctx.events.publish(viewers, "MESSAGE_CREATE", record);
  const plain: string[] = [];
  for (const userId of viewers) {
    if (userId === row.sender_id) continue;
    if (!notified.has(userId)) {
      plain.push(userId);
      continue;
    }
    const mentions = currentMentions(ctx.db, userId, row);
    ctx.events.publish([userId], "UNREAD_COUNT_UPDATE", countUpdate(row, { action: "increment", mentionCount: mentions }));
  }
  ctx.events.publish(plain, "UNREAD_COUNT_UPDATE", countUpdate(row, { action: "increment" }));
}

export function publishUpdated(ctx: AppContext, data: ServerPermissionData, row: MessageRow, record: MessageRecord): void {
  ctx.events.publish(channelViewers(data, row.channel_id), "MESSAGE_UPDATE", record);
}

/** Users whose mention count may have changed (an edit added or removed them): their new count. */
export function publishMentionCounts(ctx: AppContext, row: MessageRow, userIds: Iterable<string>): void {
  for (const userId of new Set(userIds)) {
    if (!isUnreadFor(ctx.db, userId, row)) continue;
    ctx.events.publish([userId], "UNREAD_COUNT_UPDATE", countUpdate(row, { mentionCount: currentMentions(ctx.db, userId, row) }));
  }
}

/** Per viewer, how many of `rows` (messages of one channel) are unread for them. Taken before a deletion. */
export function unreadShares(db: Database, viewers: string[], rows: MessageRow[]): Map<string, number> {
  const shares = new Map<string, number>();
  for (const userId of viewers) {
    const n = rows.filter((row) => isUnreadFor(db, userId, row)).length;
    if (n > 0) shares.set(userId, n);
  }
  return shares;
}

/**
 * Deleted messages of one channel: "MESSAGE_DELETE" for one, "MESSAGE_DELETE_BULK" for several, to
 * the viewers; each viewer for whom some were unread gets as many decrements, with their mention
 * count as it is now.
 */
export function publishDeleted(ctx: AppContext, viewers: string[], rows: MessageRow[], shares: Map<string, number>): void {
  if (rows.length === 0) return;
  const first = rows[0]!;
  if (rows.length === 1) {
    ctx.events.publish(viewers, "MESSAGE_DELETE", {
      id: first.id,
      messageId: first.id,
      channelId: first.channel_id,
      serverId: first.server_id,
      senderId: first.sender_id,
      isDirect: false,
      ...(first.thread_post_id ? { threadPostId: first.thread_post_id } : {}),
    });
  } else {
    ctx.events.publish(viewers, "MESSAGE_DELETE_BULK", {
      channelId: first.channel_id,
      serverId: first.server_id,
      messageIds: rows.map((row) => row.id),
    });
  }
  for (const [userId, n] of shares) {
    const counts = channelCounts(ctx.db, userId, first.channel_id, first.server_id);
    const updates = Array.from({ length: n }, (_, i) =>
      countUpdate(first, { action: "decrement", ...(i === 0 ? { mentionCount: counts.mentions } : {}) }),
    );
    if (updates.length === 1) ctx.events.publish([userId], "UNREAD_COUNT_UPDATE", updates[0]!);
    else ctx.events.publish([userId], "UNREAD_COUNT_BATCH", { updates });
  }
}

/** The reader's other windows and devices learn of an acknowledgement and the counts it leaves. */
export function publishAck(
  ctx: AppContext,
  userId: string,
  channel: { id: string; server_id: string },
  messageId: string | null,
  manual: boolean,
): void {
  ctx.events.publish([userId], "MESSAGE_ACK", {
    channelId: channel.id,
    messageId,
    userId,
    isDm: false,
    manual,
    serverId: channel.server_id,
  });
  const counts = channelCounts(ctx.db, userId, channel.id, channel.server_id);
  ctx.events.publish([userId], "UNREAD_COUNT_UPDATE", {
    channelId: channel.id,
    serverId: channel.server_id,
    contentType: "channel",
    mentionCount: counts.mentions,
  });
}
