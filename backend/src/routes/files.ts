// Files family: uploads of message attachments (to a channel or a direct conversation) and of
// server icons and banners, and serving the stored files back. An upload is one multipart request
// with the file in the field "file"; the caller's right to post it is checked before a byte of it
// is read, its size is capped while it streams to disk, and its type is recognised from its bytes.
// Stored files are served under a stable, unguessable URL with the recognised type, never sniffed
// by the browser, downloaded rather than shown unless they are pictures, and readable by the app's
// own pages across origins (the channel list reads icon pixels through a canvas).
import fs from "node:fs";
import { rm, stat, rename } from "node:fs/promises";
import { randomUUID } from "node:crypto";
import path from "node:path";
import { pipeline } from "node:stream/promises";
import multipart from "@fastify/multipart";
import send from "@fastify/send";
import type { FastifyInstance, FastifyRequest } from "fastify";
import { findUserById } from "../domain/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { channelAccess, notFound, serverAccess } from "../domain/servers.js";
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
  type UploadArea,
  type UploadRow,
} from "../domain/uploads.js";
import { HttpError } from "../errors.js";
import { badRequest } from "./input.js";
import { noFile, readingMultipart } from "./multipart-input.js";

// Room for the multipart framing around the file itself.
const MULTIPART_OVERHEAD_BYTES = 64 * 1024;
const MIB = 1024 * 1024;

// Files never change under their name: clients may keep them for a year.
const FILE_CACHE_CONTROL = "private, max-age=31536000, immutable";
// Opened directly, a stored file runs nothing and loads nothing (an SVG's scripts included).
const FILE_CSP = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

function sizeText(bytes: number): string {
  return bytes >= MIB ? `${Math.round(bytes / MIB)} MB` : `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

const tooLarge = (limit: number) =>
  new HttpError(413, "FILE_TOO_LARGE", `The file is larger than the ${sizeText(limit)} limit.`, {}, { maxBytes: limit });

interface UploadRule {
  area: UploadArea;
  maxBytes: number;
  accepts: (mime: string) => boolean;
  place: Pick<NewUpload, "server_id" | "channel_id" | "recipient_id">;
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

  /** Streams the request's file to disk under the rule, checks it and records it. */
  async function receive(request: FastifyRequest, userId: string, rule: UploadRule): Promise<UploadRow> {
    const declared = Number(request.headers["content-length"]);
    if (Number.isFinite(declared) && declared > rule.maxBytes + MULTIPART_OVERHEAD_BYTES) throw tooLarge(rule.maxBytes);
    if (!request.isMultipart()) throw noFile();
    const part = await readingMultipart(app, () => request.file({ limits: { fileSize: rule.maxBytes } }), () => tooLarge(rule.maxBytes));
    if (!part) throw noFile();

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
      const { size } = await stat(incoming);
      if (size === 0) throw badRequest("The file is empty.", "EMPTY_FILE");
      const type = await recogniseFile(incoming);
      if (!type || !rule.accepts(type.mime)) {
        throw new HttpError(415, "UNSUPPORTED_FILE_TYPE", "This type of file can't be uploaded here.");
      }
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
  }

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
        maxBytes: uploads.imageMaxBytes,
        accepts: serverImages,
        place: { server_id: access.server.id, channel_id: null, recipient_id: null },
      });
      return answer(row);
    });
  }

  // Stored files are addressed by their unguessable name (pages show them with plain <img> and
  // <video> elements, which send no credentials). Ranges and revalidation come from `send`.
  app.get<{ Params: { area: string; name: string } }>("/files/:area/:name", async (request, reply) => {
    const { area, name } = request.params;
    const row = STORED_NAME.test(name) ? findUpload(db, area, name) : undefined;
    if (!row) throw notFound("FILE_NOT_FOUND", "File not found.");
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
