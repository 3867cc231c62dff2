// The forum half of the threads family (see routes/threads.ts for the rules): posts, replies,
// follow and read state, and the server's post categories.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import {
  channelViewers,
  insertMessage,
  messageRecord,
  messageRecords,
  nextMessageTime,
  readPage,
  resolveMentions,
  type Attachment,
  type MessageRow,
} from "../domain/messages.js";
import { notifyChannelMessage } from "../domain/messageNotifications.js";
import { channelAccess, notFound, serverAccess, type ServerAccess, type ServerPermissionData } from "../domain/servers.js";
import {
  attachToPost,
  categoryRecord,
  deleteCategory,
  deletePost,
  findCategory,
  findThreadPost,
  followUnlessChosen,
  insertCategory,
  insertPost,
  listPosts,
  markRead,
  postMessageTime,
  postRecordFor,
  postRecordsFor,
  serverCategories,
  setFollowing,
  updateCategory,
  updatePostRow,
  type PostFilter,
  type ThreadPostRow,
} from "../domain/threads.js";
import { describeUpload, uploadOfReference } from "../domain/uploads.js";
import { HttpError } from "../errors.js";
import { contentOf, externalStickersOf } from "./message-input.js";
import { badRequest, bodyOf, optionalText, queryOf, type Fields } from "./input.js";
import { optionalBoolean, optionalInteger, optionalTextList } from "./server-input.js";
import { isoTime } from "../domain/accounts.js";
import { threadTitleOf } from "./thread-input.js";

type ChannelParams = { Params: { serverId: string; channelId: string } };
type PostParams = { Params: { serverId: string; channelId: string; postId: string } };
type CategoryParams = { Params: { serverId: string; categoryId: string } };

const PAGE_DEFAULT = 25;
const PAGE_MAX = 100;
const REPLY_PAGE = 50;
const MAX_FILES = 10;
const CATEGORY_NAME_MAX = 50;
const CATEGORY_DESCRIPTION_MAX = 200;

/** Who may read the channel's posts. */
const readersOf = (data: ServerPermissionData, channelId: string) => channelViewers(data, channelId);

/** A post event to each reader, with that reader's follow and read fields. */
export function publishPost(ctx: AppContext, data: ServerPermissionData, row: ThreadPostRow, event: string): void {
  for (const userId of readersOf(data, row.channel_id)) {
    ctx.events.publish([userId], event, postRecordFor(ctx.db, row, userId));
  }
}

function publishCategory(ctx: AppContext, serverId: string, event: string, payload: Record<string, unknown>): void {
  ctx.events.publishToServer(serverId, event, payload);
}

export function forumRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  /** The channel in the named server, readable by the user. */
  const forumChannel = (serverId: string, channelId: string, userId: string) => {
    const found = channelAccess(db, channelId, userId);
    if (found.channel.server_id !== serverId) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
    found.access.require("READ_THREADS", channelId);
    return found;
  };

  const postIn = (channelId: string, postId: string) => {
    const post = findThreadPost(db, postId);
    if (!post || post.channel_id !== channelId) throw notFound("POST_NOT_FOUND", "Post not found.");
    return post;
  };

  const isModerator = (access: ServerAccess, channelId: string) => access.can("MANAGE_THREADS", channelId);
  const requireAuthorOrModerator = (access: ServerAccess, post: ThreadPostRow) => {
    if (post.author_id !== access.userId && !isModerator(access, post.channel_id)) {
      throw new HttpError(403, "MISSING_PERMISSIONS", "Only the author or a moderator can do this.");
    }
  };

  /** Files named by a post or reply: uploads of this user to this channel, nothing else. */
  const filesOf = (fields: Fields, channelId: string, userId: string): Attachment[] => {
    const ids = optionalTextList(fields, "attachmentIds", MAX_FILES, 2048) ?? [];
    return ids.map((reference) => {
      const upload = uploadOfReference(db, reference, ctx.publicUrl());
      if (!upload || upload.channel_id !== channelId || upload.uploader_id !== userId) {
        throw badRequest("Attachments must be files you uploaded to this channel.", "INVALID_ATTACHMENT");
      }
      return describeUpload(db, reference, ctx.publicUrl())!;
    });
  };

  const categoryOf = (fields: Fields, serverId: string): string | null => {
    const value = optionalText(fields, "categoryId", 64);
    if (!value) return null;
    if (!findCategory(db, serverId, value)) throw badRequest("That category does not exist.", "UNKNOWN_CATEGORY");
    return value;
  };

  const filterOf = (query: Fields): PostFilter => {
    const sort = query.sort === "created" ? "created" : "activity";
    const state = query.state === "open" || query.state === "closed" ? query.state : "";
    const categoryId = typeof query.category === "string" ? query.category : "";
    return { sort, state, categoryId };
  };

  app.get<ChannelParams>("/api/threads/:serverId/:channelId/posts", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel } = forumChannel(request.params.serverId, request.params.channelId, userId);
    const query = queryOf(request);
    const limit = optionalInteger(query, "limit", 1, PAGE_MAX) ?? PAGE_DEFAULT;
    const offset = typeof query.cursor === "string" && /^\d{1,9}$/.test(query.cursor) ? Number(query.cursor) : 0;
    const page = listPosts(db, channel.id, filterOf(query), offset, limit);
    return {
      success: true,
      posts: postRecordsFor(db, page.posts, userId),
      pinned: offset === 0 ? postRecordsFor(db, page.pinned, userId) : [],
      nextCursor: page.nextOffset === null ? null : String(page.nextOffset),
      total: page.total,
    };
  });

  app.get<PostParams>("/api/threads/:serverId/:channelId/posts/:postId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel } = forumChannel(request.params.serverId, request.params.channelId, userId);
    const post = postIn(channel.id, request.params.postId);
    const { rows, hasMoreAfter } = readPage(db, { postId: post.id }, { kind: "latest", limit: REPLY_PAGE, offset: 0 });
    return {
      success: true,
      post: postRecordFor(db, post, userId),
      messages: messageRecords(db, rows),
      hasMore: hasMoreAfter,
      nextAfter: rows.length > 0 ? rows[rows.length - 1]!.id : null,
    };
  });

  app.get<PostParams>("/api/threads/:serverId/:channelId/posts/:postId/messages", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel } = forumChannel(request.params.serverId, request.params.channelId, userId);
    const post = postIn(channel.id, request.params.postId);
    const after = queryOf(request).after;
    const from = typeof after === "string" && after ? postMessageTime(db, post.id, after) : undefined;
    if (typeof after === "string" && after && from === undefined) throw badRequest('"after" names no message of this post.');
    const page = from !== undefined
      ? readPage(db, { postId: post.id }, { kind: "after", limit: REPLY_PAGE, after: from })
      : readPage(db, { postId: post.id }, { kind: "latest", limit: REPLY_PAGE, offset: 0 });
    const rows = page.rows;
    return {
      success: true,
      messages: messageRecords(db, rows),
      hasMore: page.hasMoreAfter,
      nextAfter: rows.length > 0 ? rows[rows.length - 1]!.id : typeof after === "string" && after ? after : null,
    };
  });

  app.post<ChannelParams>("/api/threads/:serverId/:channelId/posts", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel, access } = forumChannel(request.params.serverId, request.params.channelId, userId);
    access.require("CREATE_THREADS", channel.id);
    if (channel.type !== "threads") throw badRequest("Posts are made in forum channels; start a thread from a message here.", "NOT_A_FORUM");
    const body = bodyOf(request);
    const title = threadTitleOf(body.title);
    const content = (optionalText(body, "content", ctx.config.messages.maxLength) ?? "").trim();
    const categoryId = categoryOf(body, channel.server_id);
    const files = filesOf(body, channel.id, userId);
    if (files.length > 0) access.require("ATTACH_FILES", channel.id);
    const now = Date.now();
    const { post, root } = db
      .transaction(() => {
        const made = insertPost(db, { channelId: channel.id, serverId: channel.server_id, title, content, categoryId, authorId: userId }, now);
        const first = insertMessage(db, { channelId: channel.id, serverId: channel.server_id, senderId: userId, content, attachments: files }, nextMessageTime(db, { postId: made.id }, now));
        attachToPost(db, first.id, made.id);
        setFollowing(db, made.id, userId, true);
        markRead(db, made.id, userId, now);
        return { post: updatePostRow(db, made.id, { root_message_id: first.id }), root: { ...first, thread_post_id: made.id } as MessageRow };
      })
      .immediate();
    publishPost(ctx, access.data, post, "THREAD_POST_CREATE");
    return { success: true, post: postRecordFor(db, post, userId), rootMessage: messageRecord(db, root) };
  });

  app.patch<PostParams>("/api/threads/:serverId/:channelId/posts/:postId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel, access } = forumChannel(request.params.serverId, request.params.channelId, userId);
    const post = postIn(channel.id, request.params.postId);
    requireAuthorOrModerator(access, post);
    const body = bodyOf(request);
    const changes: Record<string, unknown> = {};
    if (body.title !== undefined) changes.title = threadTitleOf(body.title);
    if (body.categoryId !== undefined) changes.category_id = categoryOf(body, channel.server_id);
    const updated = updatePostRow(db, post.id, changes);
    publishPost(ctx, access.data, updated, "THREAD_POST_UPDATE");
    return { success: true, post: postRecordFor(db, updated, userId) };
  });

  app.delete<PostParams>("/api/threads/:serverId/:channelId/posts/:postId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel, access } = forumChannel(request.params.serverId, request.params.channelId, userId);
    const post = postIn(channel.id, request.params.postId);
    requireAuthorOrModerator(access, post);
    const messageIds = db.transaction(() => deletePost(db, post.id)).immediate();
    ctx.events.publish(readersOf(access.data, channel.id), "THREAD_POST_DELETE", {
      postId: post.id,
      channelId: channel.id,
      serverId: channel.server_id,
      sourceMessageId: post.source_message_id,
      messageIds,
    });
    return { success: true };
  });

  /** A post state change: the right, the new columns, the event and the answer's fields. */
  const stateRoute = (
    name: string,
    change: (access: ServerAccess, post: ThreadPostRow) => Record<string, unknown>,
    answer: (post: ThreadPostRow) => Record<string, unknown>,
  ) =>
    app.post<PostParams>(`/api/threads/:serverId/:channelId/posts/:postId/${name}`, { preHandler: auth }, async (request) => {
      const { userId } = authOf(request);
      const { channel, access } = forumChannel(request.params.serverId, request.params.channelId, userId);
      const post = postIn(channel.id, request.params.postId);
      const updated = updatePostRow(db, post.id, change(access, post));
      publishPost(ctx, access.data, updated, "THREAD_POST_UPDATE");
      return { success: true, ...answer(updated) };
    });

  stateRoute(
    "pin",
    (access, post) => {
      access.require("MANAGE_THREADS", post.channel_id);
      return { is_pinned: post.is_pinned ? 0 : 1 };
    },
    (post) => ({ isPinned: post.is_pinned === 1 }),
  );
  stateRoute(
    "lock",
    (access, post) => {
      access.require("MANAGE_THREADS", post.channel_id);
      return { is_locked: post.is_locked ? 0 : 1 };
    },
    (post) => ({ isLocked: post.is_locked === 1 }),
  );
  const closedAnswer = (post: ThreadPostRow) => ({ isClosed: post.is_closed === 1, closedBy: post.closed_by, closedAt: isoTime(post.closed_at) });
  stateRoute(
    "close",
    (access, post) => {
      requireAuthorOrModerator(access, post);
      if (post.is_closed) return {};
      return { is_closed: 1, closed_by: access.userId, closed_at: Date.now() };
    },
    closedAnswer,
  );
  stateRoute(
    "reopen",
    (access, post) => {
      const moderator = isModerator(access, post.channel_id);
      const authorClosed = post.author_id === access.userId && post.closed_by === post.author_id;
      if (!moderator && !authorClosed) {
        throw new HttpError(403, "MISSING_PERMISSIONS", "Only a moderator can reopen a post a moderator closed.");
      }
      return { is_closed: 0, closed_by: null, closed_at: null };
    },
    closedAnswer,
  );

  const followRoute = (method: "POST" | "DELETE") =>
    app.route<PostParams>({
      method,
      url: "/api/threads/:serverId/:channelId/posts/:postId/follow",
      preHandler: auth,
      handler: async (request) => {
        const { userId } = authOf(request);
        const { channel } = forumChannel(request.params.serverId, request.params.channelId, userId);
        const post = postIn(channel.id, request.params.postId);
        const isFollowing = method === "POST";
        setFollowing(db, post.id, userId, isFollowing);
        ctx.events.publish([userId], "THREAD_POST_FOLLOW_UPDATE", { postId: post.id, channelId: channel.id, isFollowing });
        return { success: true, isFollowing };
      },
    });
  followRoute("POST");
  followRoute("DELETE");

  app.post<PostParams>("/api/threads/:serverId/:channelId/posts/:postId/read", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel } = forumChannel(request.params.serverId, request.params.channelId, userId);
    const post = postIn(channel.id, request.params.postId);
    const now = Math.max(Date.now(), post.last_activity_at);
    markRead(db, post.id, userId, now);
    ctx.events.publish([userId], "THREAD_POST_READ_UPDATE", { postId: post.id, channelId: channel.id, lastReadAt: isoTime(now) });
    return { success: true };
  });

  app.post<PostParams>("/api/threads/:serverId/:channelId/posts/:postId/messages", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel, access } = forumChannel(request.params.serverId, request.params.channelId, userId);
    const post = postIn(channel.id, request.params.postId);
    access.require("SEND_MESSAGES", channel.id);
    if (post.is_locked || post.is_closed) throw new HttpError(403, "POST_CLOSED", "New replies are turned off for this post.");
    const body = bodyOf(request);
    const content = contentOf(body, ctx.config.messages.maxLength);
    const files = filesOf(body, channel.id, userId);
    if (files.length > 0) access.require("ATTACH_FILES", channel.id);
    const stickerIds = optionalTextList(body, "stickerIds", 3, 64) ?? [];
    const externalStickers = externalStickersOf(body);
    if (content.trim() === "" && files.length === 0 && stickerIds.length === 0 && externalStickers.length === 0) {
      throw badRequest("A reply needs some text or a file.", "EMPTY_MESSAGE");
    }
    const replyTo = optionalText(body, "replyToId", 64) || null;
    const mentions = resolveMentions(db, access.data, channel.id, userId, content, (id) => ctx.realtime?.isOnline(id) ?? false);
    const now = Date.now();
    const { row, updated } = db
      .transaction(() => {
        const at = nextMessageTime(db, { postId: post.id }, now);
        const inserted = insertMessage(
          db,
          {
            channelId: channel.id,
            serverId: channel.server_id,
            senderId: userId,
            content,
            attachments: files,
            stickerIds,
            externalStickers,
            replyToId: replyTo,
            mentions: mentions.users,
            mentionRoles: mentions.roleIds,
            mentionEveryone: mentions.everyone,
          },
          at,
        );
        attachToPost(db, inserted.id, post.id);
        followUnlessChosen(db, post.id, userId);
        markRead(db, post.id, userId, at);
        const next = updatePostRow(db, post.id, { reply_count: post.reply_count + 1, last_activity_at: at });
        return { row: { ...inserted, thread_post_id: post.id } as MessageRow, updated: next };
      })
      .immediate();
    const record = messageRecord(db, row);
    ctx.events.publish(readersOf(access.data, channel.id), "MESSAGE_CREATE", record);
    publishPost(ctx, access.data, updated, "THREAD_POST_UPDATE");
    notifyChannelMessage(ctx, access.data, channel, row, record, mentions);
    return { success: true, message: record };
  });

  // --- categories ------------------------------------------------------------------------------

  app.get<{ Params: { serverId: string } }>("/api/threads/:serverId/categories", { preHandler: auth }, async (request) => {
    serverAccess(db, request.params.serverId, authOf(request).userId);
    return { success: true, categories: serverCategories(db, request.params.serverId).map(categoryRecord) };
  });

  const categoryText = (body: Fields, name: string, max: number, required: boolean): string | undefined => {
    const value = optionalText(body, name, max + 64);
    if (value === undefined) {
      if (required) throw badRequest(`"${name}" is required.`);
      return undefined;
    }
    const trimmed = value.trim();
    if (required && trimmed === "") throw badRequest(`"${name}" cannot be empty.`);
    if (trimmed.length > max) throw badRequest(`"${name}" must be at most ${max} characters.`);
    return trimmed;
  };

  app.post<{ Params: { serverId: string } }>("/api/threads/:serverId/categories", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("MANAGE_THREADS");
    const body = bodyOf(request);
    const name = categoryText(body, "name", CATEGORY_NAME_MAX, true)!;
    const description = categoryText(body, "description", CATEGORY_DESCRIPTION_MAX, false) ?? "";
    const row = insertCategory(db, request.params.serverId, name, description, Date.now());
    publishCategory(ctx, row.server_id, "THREAD_CATEGORY_CREATE", { category: categoryRecord(row) });
    return { success: true, category: categoryRecord(row) };
  });

  app.patch<CategoryParams>("/api/threads/:serverId/categories/:categoryId", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("MANAGE_THREADS");
    const row = findCategory(db, request.params.serverId, request.params.categoryId);
    if (!row) throw notFound("CATEGORY_NOT_FOUND", "Category not found.");
    const body = bodyOf(request);
    const updated = updateCategory(db, row, {
      name: categoryText(body, "name", CATEGORY_NAME_MAX, false),
      description: categoryText(body, "description", CATEGORY_DESCRIPTION_MAX, false),
      isActive: optionalBoolean(body, "isActive"),
    });
    if (updated.name === "") throw badRequest('"name" cannot be empty.');
    publishCategory(ctx, updated.server_id, "THREAD_CATEGORY_UPDATE", { category: categoryRecord(updated) });
    return { success: true, category: categoryRecord(updated) };
  });

  app.delete<CategoryParams>("/api/threads/:serverId/categories/:categoryId", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("MANAGE_THREADS");
    const row = findCategory(db, request.params.serverId, request.params.categoryId);
    if (!row) throw notFound("CATEGORY_NOT_FOUND", "Category not found.");
    db.transaction(() => deleteCategory(db, row)).immediate();
    publishCategory(ctx, row.server_id, "THREAD_CATEGORY_DELETE", { categoryId: row.id, serverId: row.server_id });
    return { success: true };
  });
}

