// Threads family: starting a forum thread from a channel message. The caller needs the
// manage-channels right in the message's channel; a message starts at most one thread, and the
// title is 1 to 100 characters once trimmed. The channel's readers learn of the new thread link.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { channelViewers, findChannelMessage, messageNotFound } from "../domain/messages.js";
import { channelAccess, notFound } from "../domain/servers.js";
import { authorNameOf, insertThreadFromMessage, THREAD_TITLE_MAX, threadOfMessage, threadPostRecord } from "../domain/threads.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf } from "./input.js";

type ThreadParams = { Params: { serverId: string; channelId: string; messageId: string } };

/** The trimmed title, refused when empty or longer than the limit. */
export function threadTitleOf(value: unknown): string {
  if (typeof value !== "string") throw badRequest('"title" must be text.');
  const title = value.trim();
  if (title.length === 0) throw badRequest("A thread needs a name.");
  if ([...title].length > THREAD_TITLE_MAX) throw badRequest(`A thread name can be at most ${THREAD_TITLE_MAX} characters.`);
  return title;
}

export function threadsRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;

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
        return insertThreadFromMessage(db, source, title, userId, Date.now());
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
    return { success: true, post: record };
  });
}
