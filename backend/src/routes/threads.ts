// Threads family: forum posts of a channel (listing, creating, editing, pinning, locking,
// closing, reopening, deleting, following, reading, replies) and the server's post categories, and
// starting a thread from a channel message (which needs the manage-channels right in its channel;
// a message starts at most one thread). Titles are 1 to 100 characters once trimmed. Reading needs
// READ_THREADS, a post CREATE_THREADS, a reply SEND_MESSAGES on a post that is neither locked nor
// closed; pinning, locking and categories MANAGE_THREADS; editing, deleting and closing the author
// or MANAGE_THREADS; reopening a moderator, or the author when the author closed it. Post events
// reach the members who may read the channel, each with their own follow and read fields.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { channelViewers, findChannelMessage, messageNotFound } from "../domain/messages.js";
import { channelAccess, notFound } from "../domain/servers.js";
import { authorNameOf, insertThreadFromMessage, threadOfMessage, threadPostRecord, updatePostRow } from "../domain/threads.js";
import { forumRoutes, publishPost } from "./forum.js";
import { HttpError } from "../errors.js";
import { bodyOf } from "./input.js";
import { threadTitleOf } from "./thread-input.js";

type ThreadParams = { Params: { serverId: string; channelId: string; messageId: string } };

export function threadsRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  forumRoutes(app, ctx);

  app.post<ThreadParams>("/api/threads/:serverId/:channelId/messages/:messageId/thread", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const { serverId, channelId, messageId } = request.params;
    const { channel, access } = channelAccess(db, channelId, userId);
    if (channel.server_id !== serverId) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
    access.require("MANAGE_CHANNELS", channel.id);
    const source = findChannelMessage(db, channel.id, messageId);
    if (!source) throw messageNotFound();
    const title = threadTitleOf(bodyOf(request).title);
    const post = db
      .transaction(() => {
        if (threadOfMessage(db, source.id)) throw new HttpError(409, "THREAD_EXISTS", "This message already has a thread.");
        const made = insertThreadFromMessage(db, source, title, userId, Date.now());
        return updatePostRow(db, made.id, {});
      })
      .immediate();
    const record = threadPostRecord(post, authorNameOf(db, userId));
    const threadInfo = { postId: post.id, title: post.title, replyCount: post.reply_count };
    ctx.events.publish(channelViewers(access.data, channel.id), "message:thread_attached", {
      serverId: channel.server_id,
      channelId: channel.id,
      messageId: source.id,
      threadInfo,
      post: record,
    });
    publishPost(ctx, access.data, post, "THREAD_POST_CREATE");
    return { success: true, post: record };
  });
}
