// Files family: uploads of message attachments (to a channel or a direct conversation) and of
// server icons and banners, and serving the stored files back. An upload is one multipart request
// with the file in the field "file"; the caller's right to post it is checked before a byte of it
// is read, its size is capped while it streams to disk, and its type is recognised from its bytes.
// Stored files are served under a stable, unguessable URL with the recognised type, never sniffed
// by the browser, downloaded rather than shown unless they are pictures, and readable by the app's
// own pages across origins (the channel list reads icon pixels through a canvas). A caller who may
// read a file's channel or conversation can have a signed link to it ("token" and "expires", valid
// for an hour); a link that carries a token is served only while the token is good.
import fs from "node:fs";
import { rm, stat, rename } from "node:fs/promises";
import { createHmac, randomUUID, timingSafeEqual } from "node:crypto";
import path from "node:path";
import { pipeline } from "node:stream/promises";
import multipart, { type MultipartFile } from "@fastify/multipart";
import send from "@fastify/send";
import type { FastifyInstance, FastifyRequest } from "fastify";
import { findUserById } from "../domain/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { channelAccess, notFound, serverAccess } from "../domain/servers.js";
import { mayDirectMessage } from "../domain/directMessagePolicy.js";
import {
  SERVER_IMAGE_TYPES,
  STORED_NAME,
  UPLOAD_AREAS,
  areaFolder,
  contentDisposition,
  displayName,
  findUpload,
  isInlineType,
  newStoredName,
  pictureSize,
  recogniseFile,
  recordUpload,
  servedContentType,
  typeAllowed,
  type NewUpload,
  type RecognisedType,
  type UploadArea,
  type UploadRow,
} from "../domain/uploads.js";
import { HttpError } from "../errors.js";
import { badRequest } from "./input.js";
import { noFile, readingMultipart } from "./multipart-input.js";

// Room for the multipart framing around the file itself.
const MULTIPART_OVERHEAD_BYTES = 64 * 1024;
const MIB = 1024 * 1024;
const SERVER_ICON_MAX_BYTES = 5 * MIB;

// Files never change under their name: clients may keep them for a year.
const FILE_CACHE_CONTROL = "private, max-age=31536000, immutable";
// Opened directly, a stored file runs nothing and loads nothing (an SVG's scripts included).
const FILE_CSP = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

function sizeText(bytes: number): string {
  return bytes >= MIB ? `${Math.round(bytes / MIB)} MB` : `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

const tooLarge = (limit: number) =>
  new HttpError(413, "FILE_TOO_LARGE", `The file is larger than the ${sizeText(limit)} limit.`, {}, { maxBytes: limit });

export interface UploadRule {
  area: UploadArea;
  maxBytes: number;
  accepts: (mime: string) => boolean;
  place: Pick<NewUpload, "server_id" | "channel_id" | "recipient_id">;
  /** A closer look at the recognised type (plain text that is really a JSON format, say). */
  refine?: (type: RecognisedType, filePath: string) => Promise<RecognisedType>;
  /** A lower limit for some types, checked once the type is known. */
  maxBytesFor?: (mime: string) => number;
  /** Checks the form's other fields (sent before the file) before anything is kept. */
  checkFields?: (fields: Record<string, string>) => void;
}

export type UploadReceiver = (request: FastifyRequest, userId: string, rule: UploadRule) => Promise<UploadRow>;

/** Streams a request's file to disk under a rule, checks it and records it. */
export function uploadReceiver(app: FastifyInstance, ctx: AppContext): UploadReceiver {
  const store = filePartStore(app, ctx);
  return async function receive(request, userId, rule) {
    const declared = Number(request.headers["content-length"]);
    if (Number.isFinite(declared) && declared > rule.maxBytes + MULTIPART_OVERHEAD_BYTES) throw tooLarge(rule.maxBytes);
    if (!request.isMultipart()) throw noFile();
    const part = await readingMultipart(app, () => request.file({ limits: { fileSize: rule.maxBytes } }), () => tooLarge(rule.maxBytes));
    if (!part) throw noFile();
    return store(request, part, userId, rule);
  };
}

/**
 * A multipart form whose file is optional: its text fields (checked by the rule) and, when the
 * form carries one, the file stored under the rule (sent last, after the fields).
 */
export type OptionalUploadReceiver = (
  request: FastifyRequest,
  userId: string,
  rule: UploadRule,
) => Promise<{ fields: Record<string, string>; upload: UploadRow | null }>;

export function optionalUploadReceiver(app: FastifyInstance, ctx: AppContext): OptionalUploadReceiver {
  const store = filePartStore(app, ctx);
  return async function receive(request, userId, rule) {
    const declared = Number(request.headers["content-length"]);
    if (Number.isFinite(declared) && declared > rule.maxBytes + MULTIPART_OVERHEAD_BYTES) throw tooLarge(rule.maxBytes);
    if (!request.isMultipart()) throw badRequest("Send the form as multipart form data.", "NO_FORM");
    const fields: Record<string, string> = {};
    const parts = request.parts({ limits: { fileSize: rule.maxBytes } });
    return readingMultipart(
      app,
      async () => {
        for await (const part of parts) {
          if (part.type === "file") return { fields, upload: await store(request, part, userId, rule) };
          if (typeof part.value === "string") fields[part.fieldname] = part.value;
        }
        rule.checkFields?.(fields);
        return { fields, upload: null };
      },
      () => tooLarge(rule.maxBytes),
      "form",
    );
  };
}

function filePartStore(app: FastifyInstance, ctx: AppContext) {
  const { db, config } = ctx;
  return async function store(request: FastifyRequest, part: MultipartFile, userId: string, rule: UploadRule): Promise<UploadRow> {
    const folder = areaFolder(config.dataDir, rule.area);
    // A dot name is never a stored name, so a file still arriving can never be served.
    const incoming = path.join(folder, `.incoming-${randomUUID()}`);
    try {
      await readingMultipart(
        app,
        () => pipeline(part.file, fs.createWriteStream(incoming, { flags: "wx", mode: 0o600 })),
        () => tooLarge(rule.maxBytes),
      );
      if (part.file.truncated) throw tooLarge(rule.maxBytes);
      if (rule.checkFields) {
        const fields: Record<string, string> = {};
        for (const [name, field] of Object.entries(part.fields)) {
          const value = Array.isArray(field) ? field[0] : field;
          if (value && value.type === "field" && typeof value.value === "string") fields[name] = value.value;
        }
        rule.checkFields(fields);
      }
      const { size } = await stat(incoming);
      if (size === 0) throw badRequest("The file is empty.", "EMPTY_FILE");
      const recognised = await recogniseFile(incoming);
      const type = recognised && rule.refine ? await rule.refine(recognised, incoming) : recognised;
      if (!type || !rule.accepts(type.mime)) {
        throw new HttpError(415, "UNSUPPORTED_FILE_TYPE", "This type of file can't be uploaded here.");
      }
      const limit = rule.maxBytesFor?.(type.mime) ?? rule.maxBytes;
      if (size > limit) throw tooLarge(limit);
      const dimensions = await pictureSize(incoming, type.mime);
      const storedName = newStoredName(type.ext);
      await rename(incoming, path.join(folder, storedName));
      const row = recordUpload(
        db,
        {
          area: rule.area,
          stored_name: storedName,
          uploader_id: userId,
          ...rule.place,
          content_type: type.mime,
          size,
          filename: displayName(part.filename, type.ext),
          width: dimensions?.width ?? null,
          height: dimensions?.height ?? null,
        },
        Date.now(),
      );
      request.log.info({ userId, area: rule.area, file: storedName, size, type: type.mime }, "file uploaded");
      return row;
    } finally {
      await rm(incoming, { force: true });
    }
  };
}

export async function filesRoutes(app: FastifyInstance, ctx: AppContext): Promise<void> {
  const { db, config } = ctx;
  const auth = requireAuth(ctx);
  const uploads = config.uploads;
  for (const area of UPLOAD_AREAS) fs.mkdirSync(areaFolder(config.dataDir, area), { recursive: true, mode: 0o700 });

  await app.register(multipart, {
    limits: { files: 1, fields: 8, fieldSize: 1024, parts: 10, headerPairs: 100 },
  });

  const publicUrl = (row: UploadRow) => `${ctx.publicUrl()}/files/${row.area}/${row.stored_name}`;

  const receive = uploadReceiver(app, ctx);

  const answer = (row: UploadRow) => ({
    success: true,
    id: row.id,
    url: publicUrl(row),
    filename: row.filename,
    contentType: row.content_type,
    size: row.size,
    width: row.width,
    height: row.height,
  });

  const attachments = (mime: string) => typeAllowed(mime, uploads.allowedTypes);
  const serverImages = (mime: string) => typeAllowed(mime, SERVER_IMAGE_TYPES);

  app.post<{ Params: { serverId: string; channelId: string } }>(
    "/files/upload/channel/:serverId/:channelId",
    { preHandler: auth },
    async (request) => {
      const { userId } = authOf(request);
      const { serverId, channelId } = request.params;
      const { channel, access } = channelAccess(db, channelId, userId);
      if (channel.server_id !== serverId) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
      access.require("SEND_MESSAGES", channel.id);
      access.require("ATTACH_FILES", channel.id);
      const row = await receive(request, userId, {
        area: "channels",
        maxBytes: uploads.maxBytes,
        accepts: attachments,
        place: { server_id: serverId, channel_id: channel.id, recipient_id: null },
      });
      return answer(row);
    },
  );

  app.post<{ Params: { userId: string } }>("/files/upload/dm/:userId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const recipient = findUserById(db, request.params.userId);
    if (!recipient || recipient.account_state === "deleted") throw notFound("USER_NOT_FOUND", "No such user.");
    if (recipient.id === userId) throw badRequest("You can't send files to yourself.", "CANNOT_TARGET_SELF");
    // Files go only where a message could: the same refusal as a send.
    const refusal = mayDirectMessage(db, userId, recipient.id);
    if (refusal) throw refusal;
    const row = await receive(request, userId, {
      area: "dm",
      maxBytes: uploads.maxBytes,
      accepts: attachments,
      place: { server_id: null, channel_id: null, recipient_id: recipient.id },
    });
    return answer(row);
  });

  for (const kind of ["server-icon", "server-banner"]) {
    app.post<{ Params: { serverId: string } }>(`/files/upload/${kind}/:serverId`, { preHandler: auth }, async (request) => {
      const { userId } = authOf(request);
      const access = serverAccess(db, request.params.serverId, userId);
      access.require("MANAGE_SERVER");
      const row = await receive(request, userId, {
        area: "servers",
        // A server icon is shown small everywhere, so it gets half the room of a banner.
        maxBytes: kind === "server-icon" ? Math.min(uploads.imageMaxBytes, SERVER_ICON_MAX_BYTES) : uploads.imageMaxBytes,
        accepts: serverImages,
        place: { server_id: access.server.id, channel_id: null, recipient_id: null },
      });
      return answer(row);
    });
  }

  /** The link signature of one stored file until `expires` (Unix seconds). */
  const signature = (area: string, name: string, expires: number) =>
    createHmac("sha256", ctx.auth.keys.files).update(`${area}/${name}\n${expires}`).digest("base64url");

  const SIGNABLE_KEY = /^(channels|dm|threads)\/([A-Za-z0-9._-]+)$/;

  app.get<{ Params: { "*": string } }>("/files/sign/*", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    let key = request.params["*"] ?? "";
    try {
      key = decodeURIComponent(key);
    } catch {
      throw notFound("FILE_NOT_FOUND", "File not found.");
    }
    const match = SIGNABLE_KEY.exec(key.replace(/^files\//, ""));
    const row = match && STORED_NAME.test(match[2]!) ? findUpload(db, match[1]!, match[2]!) : undefined;
    if (!row) throw notFound("FILE_NOT_FOUND", "File not found.");
    if (row.area === "channels") {
      // Refuses (as not found) a channel the caller may not read.
      if (!row.channel_id) throw notFound("FILE_NOT_FOUND", "File not found.");
      try {
        channelAccess(db, row.channel_id, userId);
      } catch {
        throw notFound("FILE_NOT_FOUND", "File not found.");
      }
    } else if (row.area === "dm") {
      if (userId !== row.uploader_id && userId !== row.recipient_id) throw notFound("FILE_NOT_FOUND", "File not found.");
    } else {
      throw notFound("FILE_NOT_FOUND", "File not found.");
    }
    const ttlSeconds = Math.floor(config.auth.fileLinkTtlMs / 1000);
    const expires = Math.floor(Date.now() / 1000) + ttlSeconds;
    const token = signature(row.area, row.stored_name, expires);
    return { url: `${publicUrl(row)}?token=${token}&expires=${expires}`, expiresIn: ttlSeconds, expires };
  });

  /** A link that carries a token must carry a good one that has not run out. */
  const checkLink = (query: Record<string, unknown>, row: UploadRow) => {
    if (query.token === undefined && query.expires === undefined) return;
    const expires = Number(query.expires);
    const token = typeof query.token === "string" ? Buffer.from(query.token) : Buffer.alloc(0);
    const wanted = Buffer.from(Number.isSafeInteger(expires) ? signature(row.area, row.stored_name, expires) : "");
    if (wanted.length === 0 || token.length !== wanted.length || !timingSafeEqual(token, wanted)) {
      throw new HttpError(403, "FILE_LINK_INVALID", "This file link is not valid.");
    }
    if (expires * 1000 <= Date.now()) throw new HttpError(403, "FILE_LINK_EXPIRED", "This file link has expired.");
  };

  // Stored files are addressed by their unguessable name (pages show them with plain <img> and
  // <video> elements, which send no credentials). Ranges and revalidation come from `send`.
  app.get<{ Params: { area: string; name: string } }>("/files/:area/:name", async (request, reply) => {
    const { area, name } = request.params;
    const row = STORED_NAME.test(name) ? findUpload(db, area, name) : undefined;
    if (!row) throw notFound("FILE_NOT_FOUND", "File not found.");
    checkLink((request.query ?? {}) as Record<string, unknown>, row);
    const result = await send(request.raw, `/${row.stored_name}`, {
      root: areaFolder(config.dataDir, row.area),
      contentType: false,
      cacheControl: false,
      dotfiles: "deny",
      index: false,
      acceptRanges: true,
      etag: true,
      lastModified: true,
    });
    if (result.type !== "file") {
      if (result.type !== "error" || result.statusCode === 404) throw notFound("FILE_NOT_FOUND", "File not found.");
      if (result.statusCode >= 500) throw result.metadata.error;
      // A range outside the file (416) or a failed precondition (412).
      const range = result.headers["Content-Range"];
      throw new HttpError(result.statusCode, "FILE_RANGE_REFUSED", "The requested part of the file cannot be sent.", range ? { "Content-Range": range } : {});
    }
    reply.code(result.statusCode).headers(result.headers).headers({
      "X-Content-Type-Options": "nosniff",
      "Content-Security-Policy": FILE_CSP,
      "Cross-Origin-Resource-Policy": "cross-origin",
      "Cache-Control": FILE_CACHE_CONTROL,
    });
    if (result.statusCode !== 304) {
      reply.headers({
        "Content-Type": servedContentType(row.content_type),
        "Content-Disposition": contentDisposition(isInlineType(row.content_type), row.filename),
      });
    }
    return reply.send(result.stream);
  });
}
