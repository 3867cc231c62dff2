// Expressions family: servers' custom emoji and stickers (members read them, MANAGE_EXPRESSIONS
// changes them), the user's own personal emoji (within the account's slots), and resolving
// emoji ids met in messages. Files are uploads in the "expressions" area; their type comes from
// their bytes, and a sticker may be Lottie animation JSON, kept and served as "application/json".
import { readFile } from "node:fs/promises";
import multipart from "@fastify/multipart";
import type { FastifyInstance, FastifyRequest } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { HttpError } from "../errors.js";
import {
  ANIMATED_EMOJI_MAX_BYTES,
  EMOJI_MAX_BYTES,
  EMOJI_NAME,
  EMOJI_TYPES,
  RESOLVE_MAX_IDS,
  STICKER_DESCRIPTION_MAX,
  STICKER_MAX_BYTES,
  STICKER_NAME_MAX,
  STICKER_TAGS_MAX,
  STICKER_TYPES,
  addServerEmoji,
  addServerSticker,
  addUserEmoji,
  countUserEmojis,
  deleteServerEmoji,
  deleteServerSticker,
  deleteUserEmoji,
  emojisByIds,
  findServerEmoji,
  findServerSticker,
  findUserEmoji,
  personalEmojiRecord,
  renameUserEmoji,
  serverEmojiRecord,
  serverEmojis,
  serverStickers,
  stickerRecord,
  userEmojis,
} from "../domain/expressions.js";
import { notFound, serverAccess } from "../domain/servers.js";
import type { RecognisedType } from "../domain/uploads.js";
import { uploadReceiver } from "./files.js";
import { badRequest, bodyOf, queryOf } from "./input.js";

type ServerParams = { Params: { serverId: string } };
type ServerItemParams = { Params: { serverId: string; itemId: string } };
type ItemParams = { Params: { emojiId: string } };

const LOTTIE_MAX_BYTES = STICKER_MAX_BYTES;

function emojiName(value: unknown): string {
  if (typeof value !== "string" || !EMOJI_NAME.test(value)) {
    throw badRequest("An emoji name is 1 to 32 letters, digits or underscores.", "INVALID_EMOJI_NAME");
  }
  return value;
}

const emojiLimit = (mime: string) => (mime === "image/gif" ? ANIMATED_EMOJI_MAX_BYTES : EMOJI_MAX_BYTES);

/** Plain text that parses as a Lottie animation is kept as JSON. */
async function lottieOrAsIs(type: RecognisedType, filePath: string): Promise<RecognisedType> {
  if (type.mime !== "text/plain") return type;
  try {
    const parsed: unknown = JSON.parse(await readFile(filePath, "utf8"));
    const lottie = typeof parsed === "object" && parsed !== null && "v" in parsed && Array.isArray((parsed as { layers?: unknown }).layers);
    return lottie ? { mime: "application/json", ext: "json" } : type;
  } catch {
    return type;
  }
}

const stickerFormat = (mime: string) =>
  ({ "image/png": "png", "image/apng": "apng", "image/gif": "gif", "image/webp": "webp", "application/json": "lottie" })[mime] ?? "png";

export async function expressionsRoutes(app: FastifyInstance, ctx: AppContext): Promise<void> {
  const { db } = ctx;
  await app.register(multipart, { limits: { files: 1, fields: 8, fieldSize: 1024, parts: 10, headerPairs: 100 } });
  const auth = requireAuth(ctx);
  const optionalAuth = requireAuth(ctx, { optional: true });
  const receive = uploadReceiver(app, ctx);
  const publicUrl = () => ctx.publicUrl();
  const uploadPlace = (serverId: string | null) => ({ server_id: serverId, channel_id: null, recipient_id: null });
  /** The caller and their access to the server in the path, once they are known to manage its expressions. */
  const expressionManager = (request: FastifyRequest<ServerParams>) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    access.require("MANAGE_EXPRESSIONS");
    return { userId, access };
  };

  // --- server emoji -------------------------------------------------------------------------

  app.get<ServerParams>("/api/servers/:serverId/emojis", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    return serverEmojis(db, access.server.id).map((row) => serverEmojiRecord(row, publicUrl()));
  });

  app.post<ServerParams>("/api/servers/:serverId/emojis", { preHandler: auth }, async (request) => {
    const { userId, access } = expressionManager(request);
    let name = "";
    const upload = await receive(request, userId, {
      area: "expressions",
      maxBytes: ANIMATED_EMOJI_MAX_BYTES,
      maxBytesFor: emojiLimit,
      accepts: (mime) => EMOJI_TYPES.includes(mime),
      place: uploadPlace(access.server.id),
      checkFields: (fields) => {
        name = emojiName(fields.name);
      },
    });
    const id = addServerEmoji(db, access.server.id, name, upload.id, upload.content_type === "image/gif", userId);
    return serverEmojiRecord(findServerEmoji(db, access.server.id, id)!, publicUrl());
  });

  app.delete<ServerItemParams>("/api/servers/:serverId/emojis/:itemId", { preHandler: auth }, async (request) => {
    const { access } = expressionManager(request);
    if (!deleteServerEmoji(db, access.server.id, request.params.itemId)) throw notFound("EMOJI_NOT_FOUND", "No such emoji.");
    return { success: true };
  });

  // --- server stickers ----------------------------------------------------------------------

  app.get<ServerParams>("/api/servers/:serverId/stickers", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    return serverStickers(db, access.server.id).map((row) => stickerRecord(row, publicUrl()));
  });

  app.post<ServerParams>("/api/servers/:serverId/stickers", { preHandler: auth }, async (request) => {
    const { userId, access } = expressionManager(request);
    const given = { name: "", description: "", tags: "" };
    const upload = await receive(request, userId, {
      area: "expressions",
      maxBytes: Math.max(STICKER_MAX_BYTES, LOTTIE_MAX_BYTES),
      accepts: (mime) => STICKER_TYPES.includes(mime),
      refine: lottieOrAsIs,
      place: uploadPlace(access.server.id),
      checkFields: (fields) => {
        const name = (fields.name ?? "").trim();
        if ([...name].length < 1 || [...name].length > STICKER_NAME_MAX) {
          throw badRequest(`A sticker name is 1 to ${STICKER_NAME_MAX} characters.`, "INVALID_STICKER_NAME");
        }
        const description = (fields.description ?? "").trim();
        if ([...description].length > STICKER_DESCRIPTION_MAX) {
          throw badRequest(`A sticker description is at most ${STICKER_DESCRIPTION_MAX} characters.`, "INVALID_STICKER_DESCRIPTION");
        }
        const tags = (fields.tags ?? "").trim();
        if ([...tags].length > STICKER_TAGS_MAX) throw badRequest(`Sticker tags are at most ${STICKER_TAGS_MAX} characters.`, "INVALID_STICKER_TAGS");
        Object.assign(given, { name, description, tags });
      },
    });
    const id = addServerSticker(db, {
      serverId: access.server.id,
      ...given,
      uploadId: upload.id,
      format: stickerFormat(upload.content_type),
      uploaderId: userId,
    });
    return stickerRecord(findServerSticker(db, access.server.id, id)!, publicUrl());
  });

  app.delete<ServerItemParams>("/api/servers/:serverId/stickers/:itemId", { preHandler: auth }, async (request) => {
    const { access } = expressionManager(request);
    if (!deleteServerSticker(db, access.server.id, request.params.itemId)) throw notFound("STICKER_NOT_FOUND", "No such sticker.");
    return { success: true };
  });

  // --- resolving ids ------------------------------------------------------------------------

  app.get("/api/emojis/resolve", { preHandler: optionalAuth }, async (request) => {
    const raw = queryOf(request).ids;
    if (typeof raw !== "string") throw badRequest('Give the emoji ids in "ids", separated by commas.');
    const ids = [...new Set(raw.split(",").map((id) => id.trim()).filter((id) => id !== ""))];
    if (ids.length > RESOLVE_MAX_IDS) throw badRequest(`At most ${RESOLVE_MAX_IDS} ids at a time.`, "TOO_MANY_IDS");
    if (ids.some((id) => id.length > 64)) throw badRequest("An emoji id is at most 64 characters.");
    return emojisByIds(db, ids).map((row) => {
      const record = personalEmojiRecord(row, publicUrl());
      return { id: record.id, name: record.name, url: record.url, animated: record.animated };
    });
  });

  // --- personal emoji -----------------------------------------------------------------------

  app.get("/api/users/@me/emojis", { preHandler: auth }, async (request) =>
    userEmojis(db, authOf(request).userId).map((row) => personalEmojiRecord(row, publicUrl())),
  );

  app.post("/api/users/@me/emojis", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const slots = ctx.config.expressions.personalEmojiSlots;
    const full = () => new HttpError(403, "EMOJI_SLOTS_FULL", "Every personal emoji slot is in use.");
    if (countUserEmojis(db, userId) >= slots) throw full();
    let name = "";
    const upload = await receive(request, userId, {
      area: "expressions",
      maxBytes: ANIMATED_EMOJI_MAX_BYTES,
      maxBytesFor: emojiLimit,
      accepts: (mime) => EMOJI_TYPES.includes(mime),
      place: uploadPlace(null),
      checkFields: (fields) => {
        name = emojiName(fields.name);
      },
    });
    // Counted again with the write, so two uploads at once cannot both take the last slot.
    const id = db.transaction(() => {
      if (countUserEmojis(db, userId) >= slots) throw full();
      return addUserEmoji(db, userId, name, upload.id, upload.content_type === "image/gif");
    })();
    return personalEmojiRecord(findUserEmoji(db, userId, id)!, publicUrl());
  });

  app.patch<ItemParams>("/api/users/@me/emojis/:emojiId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const name = emojiName(bodyOf(request).name);
    if (!renameUserEmoji(db, userId, request.params.emojiId, name)) throw notFound("EMOJI_NOT_FOUND", "No such emoji.");
    return { success: true };
  });

  app.delete<ItemParams>("/api/users/@me/emojis/:emojiId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    if (!deleteUserEmoji(db, userId, request.params.emojiId)) throw notFound("EMOJI_NOT_FOUND", "No such emoji.");
    return { success: true };
  });
}
