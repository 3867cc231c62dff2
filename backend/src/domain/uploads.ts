// Uploaded files: recognising their type from their bytes, the rules for what may be kept and how
// each type is served back, and the records of stored files. Files live under
// <data>/uploads/<area>/ with a random name the server chooses; nothing the uploader sends ever
// becomes part of a path.
import { randomBytes } from "node:crypto";
import fs from "node:fs/promises";
import path from "node:path";
import { fileTypeFromFile } from "file-type";
import { imageSizeFromFile } from "image-size/fromFile";
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import type { Attachment } from "./messages.js";

/** Where a file was uploaded to; also the folder it is kept in and the second part of its URL. */
export const UPLOAD_AREAS = ["channels", "dm", "servers", "expressions"] as const;
export type UploadArea = (typeof UPLOAD_AREAS)[number];

/** A stored file's name: 22 random base64url characters and the extension of its real type. */
export const STORED_NAME = /^[A-Za-z0-9_-]{22}\.[a-z0-9]{1,8}$/;

/** Pictures a server may take as its icon or banner. */
export const SERVER_IMAGE_TYPES = ["image/png", "image/jpeg", "image/gif", "image/webp", "image/avif"];

export interface RecognisedType {
  mime: string;
  ext: string;
}

// Enough of the start of a file to tell text from binary data.
const TEXT_SAMPLE_BYTES = 64 * 1024;
const SVG_START = /^\s*(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*|<!DOCTYPE[^>]*>\s*)*<svg[\s>]/i;

async function readStart(filePath: string, bytes: number): Promise<Buffer> {
  const handle = await fs.open(filePath, "r");
  try {
    const buffer = Buffer.alloc(bytes);
    const { bytesRead } = await handle.read(buffer, 0, bytes, 0);
    return buffer.subarray(0, bytesRead);
  } finally {
    await handle.close();
  }
}

/** UTF-8 text without NUL bytes (a sample cut inside a character still counts). */
function textOf(sample: Buffer): string | null {
  if (sample.includes(0)) return null;
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(sample, { stream: true });
  } catch {
    return null;
  }
}

/**
 * The file's type as its bytes show it, or null when it is neither a known format nor text.
 * What the uploader claims (the part's content type, the name's extension) is not consulted.
 */
export async function recogniseFile(filePath: string): Promise<RecognisedType | null> {
  const detected = await fileTypeFromFile(filePath);
  if (detected && !detected.mime.startsWith("text/") && detected.mime !== "application/xml") {
    return { mime: detected.mime, ext: detected.ext };
  }
  const text = textOf(await readStart(filePath, TEXT_SAMPLE_BYTES));
  if (text === null) return null;
  if (SVG_START.test(text.replace(/^\uFEFF/, ""))) return { mime: "image/svg+xml", ext: "svg" };
  // Markup, scripts, calendars and the like are all kept and served as plain text.
  return { mime: "text/plain", ext: "txt" };
}

/** Whether a list of content types ("image/png", "image/*", "application/vnd.oasis.*") takes `mime`. */
export function typeAllowed(mime: string, allowed: readonly string[]): boolean {
  return allowed.some((entry) => (entry.endsWith("*") ? mime.startsWith(entry.slice(0, -1)) : mime === entry));
}

/** Pictures are shown in place; every other type is only ever downloaded. */
export function isInlineType(mime: string): boolean {
  return mime.startsWith("image/");
}

export function servedContentType(mime: string): string {
  return mime === "text/plain" ? "text/plain; charset=utf-8" : mime;
}

const FILENAME_MAX = 255;

/** The uploader's name for a file, reduced to a plain name for display and downloads. */
export function displayName(raw: string | undefined, ext: string): string {
  const base = (raw ?? "").split(/[\\/]/).pop() ?? "";
  // Control and format characters (bidirectional overrides among them) could disguise a name.
  const cleaned = base.replace(/[\p{Cc}\p{Cf}]/gu, "").trim();
  const name = cleaned === "" || cleaned === "." || cleaned === ".." ? `file.${ext}` : cleaned;
  return [...name].slice(0, FILENAME_MAX).join("");
}

/** A Content-Disposition header; the name is sent percent-encoded, with an ASCII fallback. */
export function contentDisposition(inline: boolean, filename: string): string {
  const fallback = filename.replace(/[^\x20-\x7e]|["\\%]/g, "_");
  const encoded = encodeURIComponent(filename).replace(/['()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
  return `${inline ? "inline" : "attachment"}; filename="${fallback}"; filename*=UTF-8''${encoded}`;
}

export function uploadsRoot(dataDir: string): string {
  return path.join(dataDir, "uploads");
}

export function areaFolder(dataDir: string, area: UploadArea): string {
  return path.join(uploadsRoot(dataDir), area);
}

export function newStoredName(ext: string): string {
  return `${randomBytes(16).toString("base64url")}.${ext}`;
}

/** Width and height of a picture, when its format tells them. */
export async function pictureSize(filePath: string, mime: string): Promise<{ width: number; height: number } | null> {
  if (!mime.startsWith("image/") || mime === "image/svg+xml") return null;
  try {
    const size = await imageSizeFromFile(filePath);
    return size.width && size.height ? { width: size.width, height: size.height } : null;
  } catch {
    return null;
  }
}

export interface UploadRow {
  id: string;
  area: UploadArea;
  stored_name: string;
  uploader_id: string | null;
  server_id: string | null;
  channel_id: string | null;
  recipient_id: string | null;
  content_type: string;
  size: number;
  filename: string;
  width: number | null;
  height: number | null;
  created_at: number;
}

export type NewUpload = Omit<UploadRow, "id" | "created_at">;

export function recordUpload(db: Database, upload: NewUpload, now: number): UploadRow {
  const row: UploadRow = { id: newId(now), created_at: now, ...upload };
  db.prepare(
    `INSERT INTO uploads (id, area, stored_name, uploader_id, server_id, channel_id, recipient_id, content_type, size,
       filename, width, height, created_at)
     VALUES (@id, @area, @stored_name, @uploader_id, @server_id, @channel_id, @recipient_id, @content_type, @size,
       @filename, @width, @height, @created_at)`,
  ).run(row);
  return row;
}

export function findUpload(db: Database, area: string, storedName: string): UploadRow | undefined {
  return db.prepare("SELECT * FROM uploads WHERE area = ? AND stored_name = ?").get(area, storedName) as UploadRow | undefined;
}

const FILE_PATH = /^\/files\/([a-z]+)\/([^/?#]+)$/;

/**
 * The attachment record of a message that links one of this server's stored files (by its URL on
 * `publicUrl`, or by its path), described from the upload: its name, size, type and picture size.
 * Null for anything else, which the message keeps as it was given.
 */
export function describeUpload(db: Database, reference: string, publicUrl: string): Attachment | null {
  const row = uploadOfReference(db, reference, publicUrl);
  if (!row) return null;
  return {
    url: reference,
    filename: row.filename,
    size: row.size,
    contentType: row.content_type,
    fileType: row.content_type,
    ...(row.width !== null && row.height !== null ? { width: row.width, height: row.height } : {}),
  };
}

/** The stored upload a reference links (by its URL on `publicUrl`, or by its path), if any. */
export function uploadOfReference(db: Database, reference: string, publicUrl: string): UploadRow | null {
  let pathname: string;
  try {
    const url = new URL(reference, publicUrl);
    if (url.origin !== new URL(publicUrl).origin || url.search !== "" || url.hash !== "") return null;
    pathname = url.pathname;
  } catch {
    return null;
  }
  const match = FILE_PATH.exec(pathname);
  if (!match || !STORED_NAME.test(match[2]!)) return null;
  return findUpload(db, match[1]!, match[2]!) ?? null;
}
