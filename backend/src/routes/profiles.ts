// Profiles family: editing one's own profile, avatar uploads (the account's and a server's) and
// serving the stored images, private notes about other users, saved messages, and the idle reports
// of the client's tabs. Profile images may only point at files this back end serves, so a profile
// can never make other people's clients fetch from elsewhere.
import multipart from "@fastify/multipart";
import { botProfileChange } from "./bots.js";
import type { FastifyInstance, FastifyRequest } from "fastify";
import fs from "node:fs";
import { findUserById, findUserByUsername } from "../domain/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { AVATAR_PATH, avatarFile, avatarTooLarge, isStoredAvatar, storeAvatar } from "../domain/avatars.js";
import { dmMessageAccess } from "../domain/directMessages.js";
import { findMessage, isDirectRow, messageAccess, messageNotFound, messageRecord, parseJson } from "../domain/messages.js";
import { presenceOf } from "../domain/presence.js";
import {
  findProfile,
  findSavedMessage,
  profileRecord,
  saveMessageCopy,
  saveNote,
  saveProfile,
  savedMessagePage,
  setServerAvatar,
  unsaveMessage,
  type SavedRow,
} from "../domain/profiles.js";
import { serverAccess } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { memberRowChanged } from "../realtime/people.js";
import { DISPLAY_NAME_MAX, USERNAME_PATTERN } from "./auth.js";
import { badRequest, bodyOf, optionalText, queryOf, requiredText, type Fields } from "./input.js";
import { readingMultipart } from "./multipart-input.js";
import { optionalBoolean, optionalColor, optionalInteger, requiredId } from "./server-input.js";

const BIO_MAX = 190;
const PRONOUNS_MAX = 40;
const NOTE_MAX = 500;
const SOCIAL_LINKS_MAX = 10;
const SAVED_PAGE_MAX = 100;
const BIRTHDAY = /^(\d{4}|-)-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$/;

type UserParams = { Params: { userId: string } };
type MessageParams = { Params: { messageId: string } };
type ServerParams = { Params: { serverId: string } };
type MemberParams = { Params: { serverId: string; userId: string } };


const savedRecord = (row: SavedRow) => ({
  messageId: row.message_id,
  savedAt: new Date(row.saved_at).toISOString(),
  serverId: row.server_id,
  channelId: row.channel_id,
  otherUserId: row.other_user_id,
  content: row.content,
  authorId: row.author_id,
  authorName: row.author_name,
  authorAvatar: row.author_avatar,
  attachments: parseJson<unknown[]>(row.attachments, []),
  createdAt: row.message_created_at === null ? null : new Date(row.message_created_at).toISOString(),
});

const savedCursor = (row: SavedRow) => `${row.saved_at}_${row.message_id}`;

export async function profilesRoutes(app: FastifyInstance, ctx: AppContext): Promise<void> {
  const { db } = ctx;
  const auth = requireAuth(ctx);
  const maxBytes = () => ctx.config.people.avatarMaxBytes;
  await app.register(multipart, { limits: { files: 1, fields: 10, parts: 12 } });

  /** The one uploaded file of a multipart request (form field "file"), within the avatar limit. */
  const uploadedImage = async (request: FastifyRequest): Promise<Buffer> => {
    if (!request.isMultipart()) throw badRequest('Send the image as multipart form data in the field "file".');
    return readingMultipart(
      app,
      async () => {
        const part = await request.file({ limits: { fileSize: maxBytes(), files: 1 } });
        if (!part || part.fieldname !== "file") throw badRequest('Send the image in the form field "file".');
        const bytes = await part.toBuffer();
        // The reader cuts a file at the limit and does not always say so: a cut file is refused here.
        if (part.file.truncated) throw avatarTooLarge(maxBytes());
        return bytes;
      },
      () => avatarTooLarge(maxBytes()),
      "image",
    );
  };

  // --- own profile ---------------------------------------------------------------------------

  /**
   * A profile image: empty for none, the one already set (a form sends it back unchanged), else an
   * address on this back end (avatars: one it stored).
   */
  const imageOf = (fields: Fields, name: string, storedOnly: boolean, current: string | undefined): string | undefined => {
    const value = fields[name];
    if (value === undefined) return undefined;
    if (value === null || value === "") return "";
    const url = typeof value === "string" ? value.trim() : "";
    if (url !== "" && url === current) return url;
    const ours = storedOnly ? isStoredAvatar(ctx, url) : url.startsWith(`${ctx.publicUrl()}/`) && !/\s/.test(url);
    if (!ours || url.length > 2048) throw badRequest(`"${name}" must be an image uploaded to this server.`);
    return url;
  };

  const socialLinksOf = (fields: Fields): string | undefined => {
    const value = fields.socialLinks;
    if (value === undefined) return undefined;
    const refuse = () => badRequest(`"socialLinks" must be a list of at most ${SOCIAL_LINKS_MAX} {platform, url, displayName?} with http(s) addresses.`);
    if (value === null) return "[]";
    if (!Array.isArray(value) || value.length > SOCIAL_LINKS_MAX) throw refuse();
    const links = value.map((item: unknown) => {
      const link = (typeof item === "object" && item !== null ? item : {}) as Fields;
      const platform = typeof link.platform === "string" ? link.platform.trim().slice(0, 32) : "";
      const url = typeof link.url === "string" ? link.url.trim() : "";
      if (platform === "" || !/^https?:\/\/\S{1,2000}$/i.test(url)) throw refuse();
      // The name the link shows; never a "verified" mark, which only this server could give.
      const displayName = typeof link.displayName === "string" ? [...link.displayName.trim()].slice(0, 64).join("") : "";
      return displayName ? { platform, url, displayName } : { platform, url };
    });
    return JSON.stringify(links);
  };

  const trimmedUpTo = (fields: Fields, name: string, max: number) => {
    const value = optionalText(fields, name, max * 4);
    if (value === undefined) return undefined;
    const trimmed = value.trim();
    if ([...trimmed].length > max) throw badRequest(`"${name}" must be at most ${max} characters.`);
    return trimmed;
  };

  /** Own profile changes (POST and PUT alike); `email` is never changed here. */
  const updateProfile = async (request: FastifyRequest) => {
    const { userId } = authOf(request);
    const fields = bodyOf(request);
    const botChange = botProfileChange(ctx, userId, fields);
    if (botChange) return botChange;
    const now = Date.now();

    const name = trimmedUpTo(fields, "name", DISPLAY_NAME_MAX);
    if (name === "") throw badRequest('"name" cannot be empty.', "INVALID_NAME");
    const usernameText = optionalText(fields, "username", 64)?.trim();
    if (usernameText !== undefined && !USERNAME_PATTERN.test(usernameText)) {
      throw badRequest("Username must be 3 to 20 characters: letters, numbers, underscores and hyphens.", "INVALID_USERNAME");
    }
    const taken = usernameText !== undefined ? findUserByUsername(db, usernameText) : undefined;
    if (taken && taken.id !== userId) throw new HttpError(409, "USERNAME_TAKEN", "Username is already taken.");
    const birthday = optionalText(fields, "birthday", 10);
    if (birthday !== undefined && birthday !== "" && !BIRTHDAY.test(birthday)) throw badRequest('"birthday" must be a date such as 1990-04-23.');
    const opacity = fields.profileEffectOpacity;
    if (opacity !== undefined && opacity !== null && (typeof opacity !== "number" || !(opacity >= 0 && opacity <= 100))) {
      throw badRequest('"profileEffectOpacity" must be a number from 0 to 100.');
    }

    const current = findProfile(db, userId);
    const next = {
      avatar_url: imageOf(fields, "avatarUrl", true, current?.avatar_url) ?? current?.avatar_url ?? "",
      banner_url: imageOf(fields, "bannerUrl", false, current?.banner_url) ?? current?.banner_url ?? "",
      bio: trimmedUpTo(fields, "bio", BIO_MAX) ?? current?.bio ?? "",
      pronouns: trimmedUpTo(fields, "pronouns", PRONOUNS_MAX) ?? current?.pronouns ?? "",
      accent_color: optionalColor(fields, "accentColor") ?? current?.accent_color ?? "",
      primary_color: optionalColor(fields, "primaryColor") ?? current?.primary_color ?? "",
      secondary_color: optionalColor(fields, "secondaryColor") ?? current?.secondary_color ?? "",
      birthday: birthday === undefined ? (current?.birthday ?? null) : birthday || null,
      birthday_public: (optionalBoolean(fields, "birthdayPublic") ?? current?.birthday_public === 1) ? 1 : 0,
      profile_effect_url: imageOf(fields, "profileEffectUrl", false, current?.profile_effect_url) ?? current?.profile_effect_url ?? "",
      profile_effect_opacity: opacity === undefined ? (current?.profile_effect_opacity ?? null) : (opacity as number | null),
      social_links: socialLinksOf(fields) ?? current?.social_links ?? "[]",
    };
    const names =
      name !== undefined || usernameText !== undefined ? { displayName: name ?? null, username: usernameText ?? null } : null;
    saveProfile(db, userId, names, next, now);

    const user = findUserById(db, userId)!;
    const own = profileRecord(ctx, user, userId);
    ctx.events.publish([userId], "USER_UPDATE", { ...own, userId });
    const others = [...presenceOf(ctx).audience(userId).keys()];
    if (others.length > 0) ctx.events.publish(others, "USER_UPDATE", { ...profileRecord(ctx, user, null), userId });
    memberRowChanged(ctx, userId);
    return { success: true, user: own };
  };

  app.post("/update_profile", { preHandler: auth }, updateProfile);
  app.put("/update_profile", { preHandler: auth }, updateProfile);

  // --- avatars -------------------------------------------------------------------------------

  app.post("/files/upload/avatar", { preHandler: auth }, async (request) => {
    authOf(request);
    return { success: true, url: storeAvatar(ctx, await uploadedImage(request)) };
  });

  const setMemberAvatar = (serverId: string, userId: string, url: string) => {
    setServerAvatar(db, serverId, userId, url);
    ctx.events.publishToServer(serverId, "SERVER_MEMBER_AVATAR_UPDATE", { serverId, userId, avatarUrl: url || null });
    memberRowChanged(ctx, userId);
  };

  app.post<ServerParams>("/files/upload/member-avatar/:serverId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { server } = serverAccess(db, request.params.serverId, userId);
    const url = storeAvatar(ctx, await uploadedImage(request));
    setMemberAvatar(server.id, userId, url);
    return { success: true, url };
  });

  // Only one's own server avatar: the nickname right does not reach another member's picture.
  app.delete<MemberParams>("/api/servers/:serverId/members/:userId/server-avatar", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    const targetId = request.params.userId;
    if (!access.data.memberRoles.has(targetId)) throw new HttpError(404, "MEMBER_NOT_FOUND", "Member not found.");
    if (targetId !== userId) throw new HttpError(403, "MISSING_PERMISSIONS", "You can only remove your own server avatar.");
    setMemberAvatar(access.server.id, targetId, "");
    return { success: true };
  });

  app.get<{ Params: { file: string } }>(`${AVATAR_PATH}:file`, async (request, reply) => {
    const found = avatarFile(ctx, request.params.file);
    if (!found) throw new HttpError(404, "NOT_FOUND", "No such image.");
    return reply
      .header("Content-Type", found.mime)
      .header("X-Content-Type-Options", "nosniff")
      .header("Content-Security-Policy", "default-src 'none'; sandbox")
      .header("Cross-Origin-Resource-Policy", "cross-origin")
      .header("Cache-Control", "public, max-age=31536000, immutable")
      .send(fs.createReadStream(found.file));
  });

  // --- notes ---------------------------------------------------------------------------------

  app.put<UserParams>("/api/users/notes/:userId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const target = findUserById(db, request.params.userId);
    if (!target || target.id === userId) throw new HttpError(404, "USER_NOT_FOUND", "User not found.");
    const fields = bodyOf(request);
    if (fields.note !== null && fields.note !== undefined && typeof fields.note !== "string") throw badRequest('"note" must be text or null.');
    const note = typeof fields.note === "string" ? fields.note.trim() : "";
    if ([...note].length > NOTE_MAX) throw badRequest(`Notes can be at most ${NOTE_MAX} characters long.`);
    saveNote(db, userId, target.id, note, Date.now());
    // Notes are private: only the writer's own sessions hear of them.
    ctx.events.publish([userId], "USER_NOTE_UPDATE", { id: target.id, userId: target.id, note: note || null });
    return { success: true, note: note || null };
  });

  // --- saved messages ------------------------------------------------------------------------

  app.get("/api/users/saved-messages", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const query = queryOf(request);
    const limit = optionalInteger(query, "limit", 1, SAVED_PAGE_MAX) ?? 50;
    const before = optionalText(query, "before", 100);
    const cursor = before ? /^(\d{1,15})_([0-9A-Za-z-]{1,64})$/.exec(before) : null;
    if (before && !cursor) throw badRequest('"before" must be the nextCursor of a previous page.');
    const rows = savedMessagePage(db, userId, cursor ? [Number(cursor[1]), cursor[2]!] : null, limit + 1);
    const hasMore = rows.length > limit;
    const page = rows.slice(0, limit);
    reply.header("Cache-Control", "no-store");
    return { success: true, savedMessages: page.map(savedRecord), hasMore, nextCursor: hasMore ? savedCursor(page[page.length - 1]!) : null };
  });

  // The copy is taken from the stored message the user may read, never from the body.
  app.post("/api/users/saved-messages", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const messageId = requiredId(bodyOf(request), "messageId");
    const existing = findSavedMessage(db, userId, messageId);
    if (existing) return { success: true, savedMessage: savedRecord(existing) };
    const found = findMessage(db, messageId);
    if (!found) throw messageNotFound();
    let otherUserId: string | null = null;
    if (isDirectRow(found)) otherUserId = dmMessageAccess(db, messageId, userId).peerId;
    else messageAccess(db, messageId, userId).access.require("READ_MESSAGE_HISTORY", found.channel_id);
    const record = messageRecord(db, found);
    const row = saveMessageCopy(
      db,
      userId,
      {
        messageId: found.id,
        serverId: found.server_id,
        channelId: found.channel_id,
        otherUserId,
        content: found.content,
        authorId: found.sender_id,
        authorName: record.senderName,
        authorAvatar: record.senderAvatar,
        attachments: found.attachments,
        messageCreatedAt: found.created_at,
      },
      Date.now(),
    );
    return { success: true, savedMessage: savedRecord(row) };
  });

  app.delete<MessageParams>("/api/users/saved-messages/:messageId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    return { success: true, removed: unsaveMessage(db, userId, request.params.messageId) };
  });

  // --- idle reports ----------------------------------------------------------------------------

  app.put("/api/users/status/activity", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const fields = bodyOf(request);
    const tab = requiredText(fields, "sessionId", 100);
    const idle = optionalBoolean(fields, "idle");
    if (idle === undefined) throw badRequest('"idle" is required (true or false).');
    presenceOf(ctx).reportActivity(userId, tab, idle);
    return { success: true, statusType: presenceOf(ctx).own(userId).statusType };
  });
}
