// Reading the message bodies: text with its length limit, attachment references, stickers, reaction
// keys and history cursors. Each refusal is a 400 naming the field; send failures also carry the
// `type` the client's failure texts are keyed by.
import type { Database } from "../db/database.js";
import {
  messageNotFound,
  parseJson,
  previousMessageId,
  type AnyMessageRow,
  type Attachment,
  type MessageScope,
  type PageRequest,
} from "../domain/messages.js";
import { stickerRecord, stickersOfMember } from "../domain/expressions.js";
import { describeUpload, uploadOfReference } from "../domain/uploads.js";
import { HttpError } from "../errors.js";
import { badRequest, optionalText, type Fields } from "./input.js";
import { optionalBoolean, optionalId, optionalInteger, optionalTextList } from "./server-input.js";

export const MAX_ATTACHMENTS = 10;
const REFERENCE_MAX_LENGTH = 2048;

/** Length as the composer counts it: Unicode code points. */
export const codePoints = (text: string) => [...text].length;

/** The message text (empty when absent), within `maxLength` code points unless `allowUpTo` is longer. */
export function contentOf(fields: Fields, maxLength: number, allowUpTo = 0): string {
  const value = fields.content;
  if (value === undefined || value === null) return "";
  if (typeof value !== "string") throw badRequest('"content" must be text.');
  const length = codePoints(value);
  if (length > Math.max(maxLength, allowUpTo)) {
    throw new HttpError(400, "MESSAGE_TOO_LONG", `Messages can be at most ${maxLength} characters long.`, {}, {
      type: "validation_error_too_long",
      maxLength,
    });
  }
  return value;
}

export const emptyMessage = () =>
  new HttpError(400, "EMPTY_MESSAGE", "Message must have content or attachments.", {}, { type: "validation_error_empty_message" });

const IMAGE_TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  svg: "image/svg+xml",
  mp4: "video/mp4",
  webm: "video/webm",
  mov: "video/quicktime",
  mp3: "audio/mpeg",
  ogg: "audio/ogg",
  wav: "audio/wav",
  pdf: "application/pdf",
  txt: "text/plain",
};

// A web address, a path on this server, or a bare file id; nothing that could run as a script.
const REFERENCE = /^(?:https?:\/\/[^\s<>"]+|\/[^\s<>"]*|[A-Za-z0-9._-]+)$/i;

/** A file named by its address or id that is not one of this server's uploads, described from the address alone. */
export function attachmentFromReference(reference: string): Attachment {
  let filename = "File";
  if (/^https?:\/\//i.test(reference) || reference.startsWith("/")) {
    const path = reference.split(/[?#]/)[0]!;
    const last = path.slice(path.lastIndexOf("/") + 1);
    try {
      if (last) filename = decodeURIComponent(last);
    } catch {
      filename = last;
    }
  }
  const extension = filename.includes(".") ? filename.slice(filename.lastIndexOf(".") + 1).toLowerCase() : "";
  const contentType = IMAGE_TYPES[extension] ?? "";
  return { url: reference, filename, size: 0, contentType, fileType: contentType };
}

/** A list of file references (texts, or records with a `url`) under `name`. */
export function referenceList(fields: Fields, name: string): string[] | undefined {
  const value = fields[name];
  if (value === undefined || value === null) return undefined;
  const refuse = () =>
    badRequest(`"${name}" must be a list of at most ${MAX_ATTACHMENTS} file addresses (http(s) URLs, paths or file ids).`);
  if (!Array.isArray(value) || value.length > MAX_ATTACHMENTS) throw refuse();
  const references = value.map((item: unknown) => {
    const reference = typeof item === "object" && item !== null ? (item as Fields).url : item;
    if (typeof reference !== "string" || reference.length > REFERENCE_MAX_LENGTH || !REFERENCE.test(reference.trim())) throw refuse();
    return reference.trim();
  });
  return [...new Set(references)];
}

const STICKER_FIELDS = ["id", "name", "url", "format"] as const;

/** Outside stickers: up to 3 records of short text fields; their address must be http(s). */
export function externalStickersOf(fields: Fields): Record<string, string>[] {
  const value = fields.externalStickers;
  if (value === undefined || value === null) return [];
  const refuse = () => badRequest('"externalStickers" must be a list of at most 3 stickers ({id, name, url}).');
  if (!Array.isArray(value) || value.length > 3) throw refuse();
  return value.map((item: unknown) => {
    if (typeof item !== "object" || item === null) throw refuse();
    const sticker: Record<string, string> = {};
    for (const key of STICKER_FIELDS) {
      const field = (item as Fields)[key];
      if (field === undefined || field === null) continue;
      if (typeof field !== "string" || field.length > REFERENCE_MAX_LENGTH) throw refuse();
      sticker[key] = field;
    }
    if (sticker.url !== undefined && !/^https?:\/\/\S+$/i.test(sticker.url)) throw refuse();
    return sticker;
  });
}

// A reaction key: a custom emoji token, or a run of emoji characters (with their joiners,
// modifiers and variation selectors) holding at least one pictograph or flag letter.
const CUSTOM_EMOJI = /^<a?:[A-Za-z0-9_]{1,32}:[A-Za-z0-9]{1,64}>$/;
const EMOJI_RUN = /^[\p{Extended_Pictographic}\p{Emoji_Component}]{1,32}$/u;
const PICTOGRAPH = /[\p{Extended_Pictographic}\p{Regional_Indicator}]/u;

export function reactionKeyOf(fields: Fields, name = "reactionType"): string {
  const value = optionalText(fields, name, 128);
  if (value === undefined || value === "") throw badRequest(`"${name}" is required.`);
  return checkReactionKey(value, name);
}

export function checkReactionKey(value: string, name = "reactionType"): string {
  if (CUSTOM_EMOJI.test(value) || (EMOJI_RUN.test(value) && PICTOGRAPH.test(value))) return value;
  throw badRequest(`"${name}" must be an emoji or a custom emoji token.`, "INVALID_REACTION");
}

/** An ISO-8601 time stamp used as a history cursor, in milliseconds. */
export function cursorOf(fields: Fields, name: string): number | undefined {
  const value = optionalText(fields, name, 64);
  if (value === undefined || value === "") return undefined;
  const ms = /^\d{4}-\d{2}-\d{2}T/.test(value) ? Date.parse(value) : Number.NaN;
  if (Number.isNaN(ms)) throw badRequest(`"${name}" must be an ISO-8601 time stamp such as a message's createdAt.`);
  return ms;
}

export interface HistoryQuery {
  limit: number;
  before?: number;
  after?: number;
  aroundId?: string;
  page: number;
}

/** The paging keys of a history request: `limit` with one of `before`, `after`, `around` or `page`. */
export function historyQuery(query: Fields, maxLimit: number): HistoryQuery {
  const limit = optionalInteger(query, "limit", 1, maxLimit) ?? 50;
  const before = cursorOf(query, "before");
  const after = cursorOf(query, "after");
  const aroundId = optionalId(query, "around") ?? undefined;
  if ([before, after, aroundId].filter((cursor) => cursor !== undefined).length > 1) {
    throw badRequest('Give at most one of "before", "after" and "around".');
  }
  const sort = query.sort;
  if (sort !== undefined && sort !== "asc" && sort !== "desc") throw badRequest('"sort" must be "asc" or "desc".');
  return { limit, before, after, aroundId, page: optionalInteger(query, "page", 1, 100_000) ?? 1 };
}

/** The page a history query asks for; `around` needs the message it names (404 when not there). */
export function pageRequestOf<Row extends AnyMessageRow>(query: HistoryQuery, findAround: (id: string) => Row | undefined): PageRequest<Row> {
  const { limit } = query;
  if (query.before !== undefined) return { kind: "before", limit, before: query.before };
  if (query.after !== undefined) return { kind: "after", limit, after: query.after };
  if (query.aroundId) {
    const target = findAround(query.aroundId);
    if (!target) throw messageNotFound();
    return { kind: "around", limit, target };
  }
  return { kind: "latest", limit, offset: (query.page - 1) * limit };
}

/** The answer of a history page: messages oldest first, and which sides hold more. */
export function historyAnswer<T extends { createdAt: string | null }>(messages: T[], page: Pick<PageRequest, "kind">, hasMoreBefore: boolean, hasMoreAfter: boolean) {
  return {
    success: true,
    messages,
    hasMore: page.kind === "after" ? hasMoreAfter : hasMoreBefore,
    hasMoreBefore,
    hasMoreAfter,
    before_ts: messages[0]?.createdAt ?? null,
    after_ts: messages[messages.length - 1]?.createdAt ?? null,
  };
}

/**
 * What an edit asks for: the new text (a text already over the limit may be edited as long as it
 * gets no longer) and the attachments kept (`attachments` lists the addresses to keep). Refuses an
 * edit that would leave nothing; `unchanged` when it changes nothing.
 */
export function editOf(fields: Fields, row: Pick<AnyMessageRow, "content" | "attachments" | "sticker_ids">, maxLength: number) {
  const content = fields.content === undefined ? row.content : contentOf(fields, maxLength, codePoints(row.content));
  const keep = referenceList(fields, "attachments");
  const before = parseJson<Attachment[]>(row.attachments, []);
  const attachments = before.filter((a) => keep === undefined || keep.includes(a.url));
  if (content.trim() === "" && attachments.length === 0 && parseJson<string[]>(row.sticker_ids, []).length === 0) throw emptyMessage();
  return { content, attachments, unchanged: content === row.content && attachments.length === before.length };
}

/**
 * Attachment records for a send: references to our own uploads are described from their stored
 * record, and must be uploads of the sender (another user's file is refused).
 */
export function attachmentResolver(db: Database, publicUrl: () => string, senderId: string) {
  return (reference: string): Attachment => {
    const upload = uploadOfReference(db, reference, publicUrl());
    if (upload && upload.uploader_id !== senderId) {
      throw new HttpError(403, "FOREIGN_ATTACHMENT", "You can only attach files you uploaded yourself.");
    }
    return describeUpload(db, reference, publicUrl()) ?? attachmentFromReference(reference);
  };
}

/** The parts of a send that become the message: text, files, stickers, reply and the silent flag. */
export function sendContentOf(
  fields: Fields,
  maxLength: number,
  describe: (reference: string) => Attachment = attachmentFromReference,
) {
  const content = contentOf(fields, maxLength);
  const references = referenceList(fields, "attachmentIds") ?? [];
  const stickerIds = optionalTextList(fields, "stickerIds", 3, 64) ?? [];
  const externalStickers = externalStickersOf(fields);
  if (content.trim() === "" && references.length === 0 && stickerIds.length === 0 && externalStickers.length === 0) {
    throw emptyMessage();
  }
  return {
    content,
    attachments: references.map(describe),
    stickerIds,
    externalStickers,
    replyToId: optionalId(fields, "replyToId") ?? null,
    suppressNotifications: optionalBoolean(fields, "suppressNotifications") ?? false,
  };
}

/**
 * Where an acknowledgement of `row` puts the reader's pointer: at the message, or, for a manual
 * "unread from here" (`beforeMessage`), at the message before it so that this one is unread.
 */
export function ackPointer(db: Database, scope: MessageScope, row: Pick<AnyMessageRow, "id" | "created_at">, fields: Fields) {
  const manual = optionalBoolean(fields, "manual") ?? false;
  if (!manual || optionalBoolean(fields, "beforeMessage") !== true) return { manual, pointer: row.id, through: row.created_at };
  return { manual, pointer: previousMessageId(db, scope, row.created_at), through: row.created_at - 1 };
}

/** Whether an address is http(s) on one of the hosts (a host may carry a port). */
function onHosts(address: string, hosts: readonly string[]): boolean {
  try {
    const url = new URL(address);
    return (url.protocol === "http:" || url.protocol === "https:") && (hosts.includes(url.host) || hosts.includes(url.hostname));
  } catch {
    return false;
  }
}

/**
 * The stickers a send really carries: of `stickerIds` the stickers of servers the sender is in,
 * of `externalStickers` those whose address is on the sticker provider's media host; both
 * become the message's `stickerItems`. A send left with nothing at all is refused as empty.
 */
export function vetStickers<T extends { content: string; attachments: unknown[]; stickerIds: string[]; externalStickers: Record<string, string>[] }>(
  db: Database,
  userId: string,
  parts: T,
  mediaHosts: readonly string[],
  publicUrl: string,
): T & { stickerItems: unknown[] } {
  const stickers = stickersOfMember(db, userId, [...new Set(parts.stickerIds)]);
  const external = parts.externalStickers.filter((sticker) => sticker.url !== undefined && onHosts(sticker.url, mediaHosts));
  if (parts.content.trim() === "" && parts.attachments.length === 0 && stickers.length === 0 && external.length === 0) throw emptyMessage();
  const items = [
    ...stickers.map((row) => {
      const record = stickerRecord(row, publicUrl);
      return { id: record.id, name: record.name, url: record.url, format: record.format, serverId: record.serverId };
    }),
    ...external.map((sticker) => ({ ...sticker, format: sticker.format ?? "gif", external: true })),
  ];
  return { ...parts, stickerIds: stickers.map((row) => row.id), externalStickers: external, stickerItems: items };
}
