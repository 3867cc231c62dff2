// Avatar images: stored under the data folder as `avatars/<sha-256 of the bytes>.<ext>`, so a name
// says nothing the uploader chose and the same image is kept once. The type is read from the bytes
// (PNG, JPEG, GIF, WebP; nothing that could run as a script, no SVG), the size limit comes from the
// settings, and the file is served back with the type it was recognised as.
import { createHash, randomBytes } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import type { AppContext } from "../context.js";
import { HttpError } from "../errors.js";

export const AVATAR_PATH = "/avatars/";

export interface ImageType {
  ext: "png" | "jpg" | "gif" | "webp";
  mime: string;
}

const startsWith = (bytes: Uint8Array, signature: number[], at = 0) =>
  bytes.length >= at + signature.length && signature.every((byte, i) => bytes[at + i] === byte);
const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));

/** The image type the bytes are, or null for anything else. */
export function sniffImage(bytes: Uint8Array): ImageType | null {
  if (startsWith(bytes, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return { ext: "png", mime: "image/png" };
  if (startsWith(bytes, [0xff, 0xd8, 0xff])) return { ext: "jpg", mime: "image/jpeg" };
  if (startsWith(bytes, ascii("GIF87a")) || startsWith(bytes, ascii("GIF89a"))) return { ext: "gif", mime: "image/gif" };
  if (startsWith(bytes, ascii("RIFF")) && startsWith(bytes, ascii("WEBP"), 8)) return { ext: "webp", mime: "image/webp" };
  return null;
}

const TYPES_BY_EXT: Record<string, string> = { png: "image/png", jpg: "image/jpeg", gif: "image/gif", webp: "image/webp" };
const FILE_NAME = /^([0-9a-f]{64})\.(png|jpg|gif|webp)$/;

const avatarDir = (ctx: AppContext) => path.join(ctx.config.dataDir, "avatars");

export const avatarTooLarge = (maxBytes: number) =>
  new HttpError(413, "FILE_TOO_LARGE", `Avatars must be at most ${Math.floor(maxBytes / 1024)} KiB.`, {}, { maxBytes });

export const unsupportedImage = () =>
  new HttpError(415, "UNSUPPORTED_FILE_TYPE", "Avatars must be PNG, JPEG, GIF or WebP images.", {}, {
    allowedTypes: Object.values(TYPES_BY_EXT),
  });

/** Checks and keeps an uploaded image; answers the address it is served at. */
export function storeAvatar(ctx: AppContext, bytes: Buffer): string {
  const max = ctx.config.people.avatarMaxBytes;
  if (bytes.length > max) throw avatarTooLarge(max);
  const type = sniffImage(bytes);
  if (!type) throw unsupportedImage();
  const name = `${createHash("sha256").update(bytes).digest("hex")}.${type.ext}`;
  const dir = avatarDir(ctx);
  const file = path.join(dir, name);
  if (!fs.existsSync(file)) {
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    // Written aside and renamed, so a reader never sees half a file.
    const partial = path.join(dir, `.${randomBytes(8).toString("hex")}.part`);
    fs.writeFileSync(partial, bytes, { mode: 0o600 });
    fs.renameSync(partial, file);
  }
  return `${ctx.publicUrl()}${AVATAR_PATH}${name}`;
}

/** The stored file behind a served name, with its type; null for any name this module did not make. */
export function avatarFile(ctx: AppContext, name: string): { file: string; mime: string } | null {
  const match = FILE_NAME.exec(name);
  if (!match) return null;
  const file = path.join(avatarDir(ctx), name);
  return fs.existsSync(file) ? { file, mime: TYPES_BY_EXT[match[2]!]! } : null;
}

/** Whether an address is an avatar this server stored (the only images profiles may point at). */
export function isStoredAvatar(ctx: AppContext, url: string): boolean {
  const prefix = `${ctx.publicUrl()}${AVATAR_PATH}`;
  return url.startsWith(prefix) && avatarFile(ctx, url.slice(prefix.length)) !== null;
}
