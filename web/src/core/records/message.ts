// Chat messages with their attachments, embeds and reactions, and the steps
// that turn a history page, a socket message or a direct message into the
// flat record the views read.
import { copyWith, firstText, isObject, list, nonEmptyText, parseMaybeJson, randomBase36, type Json } from './common.ts';

export interface Attachment {
  url: string | null;
  filename: string;
  size: number;
  contentType: string;
  fileType: string;
  width?: number;
  height?: number;
  blurhash?: string;
  [field: string]: unknown;
}

/** A file of a message whose upload is still being processed. */
export interface AttachmentPlaceholder {
  fileId: string;
  filename: string;
  fileSize: 0;
  mimeType: 'placeholder';
  url: null;
  isPlaceholder: true;
}

export type EmbedType =
  | 'image'
  | 'video'
  | 'gifv'
  | 'audio'
  | 'article'
  | 'link'
  | 'game_invite'
  | 'game_result'
  | 'game_score'
  | 'game_lounge_invite'
  | 'play_invite'
  | 'game_recap'
  | 'rich';

export interface Embed {
  type?: EmbedType | string;
  url?: string;
  proxy_url?: string;
  title?: string;
  description?: string;
  color?: number | string;
  provider?: Json;
  author?: { name?: string; icon_url?: string; proxy_icon_url?: string };
  thumbnail?: Json;
  image?: Json;
  video?: Json;
  fields?: Json[];
  footer?: { text?: string; icon_url?: string; proxy_icon_url?: string };
  timestamp?: string;
  [field: string]: unknown;
}

export interface ReactionUser {
  userId: string;
  userName?: string;
  displayName?: string;
}

/** Reaction key (an emoji key) to the users who reacted. */
export type ReactionMap = Record<string, ReactionUser[]>;

export interface MessageAuthor {
  displayName?: string;
  name?: string;
  username?: string;
  avatarUrl?: string;
  isBot?: boolean;
  isServerBanned?: boolean;
  primaryTag?: unknown;
  serverTag?: string;
  serverTagColor?: string;
  serverTagEmoji?: string;
  avatarDecoration?: unknown;
  avatarDecorationUrl?: string;
  [field: string]: unknown;
}

export interface Message {
  id: string;
  channelId?: string;
  serverId?: string;
  senderId?: string;
  receiverId?: string;
  isDirect?: boolean;
  content?: string;
  createdAt: string;
  updatedAt?: string;
  author?: MessageAuthor;
  senderName?: string;
  senderUsername?: string | null;
  senderAvatar?: string | null;
  senderIsBot?: boolean;
  senderIsServerBanned?: boolean;
  senderPrimaryTag?: unknown;
  senderAvatarDecoration?: unknown;
  senderAvatarDecorationUrl?: string | null;
  senderServerTagId?: string | null;
  senderServerTag?: string | null;
  senderServerTagColor?: string | null;
  senderServerTagEmoji?: string | null;
  attachments?: (Attachment | AttachmentPlaceholder)[];
  attachmentIds?: string[];
  embeds?: Embed[];
  reactions?: ReactionMap | string;
  messageType?: string;
  callData?: { status?: string; duration?: number };
  replyToId?: string | null;
  threadPostId?: string | null;
  threadInfo?: { postId: string; title: string; replyCount: number; lastReply?: unknown };
  isEdited?: boolean;
  isNsfw?: boolean;
  nonce?: string;
  stickerIds?: string[];
  externalStickers?: unknown[];
  mentions?: unknown[];
  suppressNotifications?: boolean;
  // Client-only fields of optimistic copies.
  _tempId?: string;
  _nonce?: string;
  _optimistic?: boolean;
  _status?: 'sending' | 'failed';
  _errorMessage?: string;
  _errorType?: string;
  _errorReason?: string;
  _originalAttachmentUrls?: string[];
  _editing?: boolean;
  _placeholder?: boolean;
  [field: string]: unknown;
}

export const UNKNOWN_USER = 'Unknown User';

// --- attachments ------------------------------------------------------------------

/** One attachment rebuilt field by field with its defaults. */
export function normalizeAttachment(raw: unknown): Attachment {
  const source: Json = isObject(raw) ? raw : {};
  const attachment: Attachment = {
    ...source,
    url: typeof source.url === 'string' ? source.url : null,
    filename: nonEmptyText(source.filename) ?? 'File',
    size: typeof source.size === 'number' ? source.size : 0,
    contentType: firstText('', source.contentType),
    fileType: firstText('', source.fileType),
  };
  if (typeof source.width !== 'number') delete attachment.width;
  if (typeof source.height !== 'number') delete attachment.height;
  return attachment;
}

/** An attachment for an uploaded file id or URL (a URL is named by its last path part). */
function attachmentFromId(id: string): Attachment {
  let filename = 'File';
  if (id.startsWith('http')) {
    try {
      const last = new URL(id).pathname.split('/').filter(Boolean).pop();
      if (last) filename = decodeURIComponent(last);
    } catch {
      // Not a URL after all: keep "File".
    }
  }
  return { url: id, filename, size: 0, contentType: '', fileType: '' };
}

/** A socket message's attachments: rebuilt with defaults, else made from `attachmentIds`. */
export function rebuildAttachments(message: Json): Attachment[] {
  const attachments = list(message.attachments);
  if (attachments.length > 0) return attachments.map(normalizeAttachment);
  return list<unknown>(message.attachmentIds)
    .filter((id): id is string => typeof id === 'string' && id !== '')
    .map(attachmentFromId);
}

/** Placeholders shown while a history message's files are still being processed. */
export function attachmentPlaceholders(ids: readonly string[]): AttachmentPlaceholder[] {
  return ids.map((fileId, index) => ({
    fileId,
    filename: `Attachment ${index + 1}`,
    fileSize: 0,
    mimeType: 'placeholder',
    url: null,
    isPlaceholder: true,
  }));
}

// --- reactions --------------------------------------------------------------------

function reactionUser(entry: unknown): ReactionUser | null {
  if (typeof entry === 'string' && entry) return { userId: entry };
  if (!isObject(entry) || typeof entry.userId !== 'string' || !entry.userId) return null;
  const user: ReactionUser = { userId: entry.userId };
  const userName = nonEmptyText(entry.userName);
  const displayName = nonEmptyText(entry.displayName);
  if (userName && userName !== 'Unknown') user.userName = userName;
  if (displayName && displayName !== 'Unknown') user.displayName = displayName;
  return user;
}

/**
 * A message's reactions in the stored list form: the map may arrive as JSON
 * text (text that does not parse is an empty map), a value may be a list of
 * bare ids or of user objects, or an object holding the list under `users`.
 * Each user counts once per reaction.
 */
export function readReactions(value: unknown): ReactionMap {
  const parsed = parseMaybeJson(value);
  const map: ReactionMap = {};
  if (!isObject(parsed)) return map;
  for (const [key, raw] of Object.entries(parsed)) {
    const entries = Array.isArray(raw) ? raw : isObject(raw) ? list(raw.users) : [];
    const seen = new Set<string>();
    const users: ReactionUser[] = [];
    for (const entry of entries) {
      const user = reactionUser(entry);
      if (user && !seen.has(user.userId)) {
        seen.add(user.userId);
        users.push(user);
      }
    }
    if (users.length > 0) map[key] = users;
  }
  return map;
}

/** The name to show for a reacting user, when one is known. */
export function reactionUserName(user: ReactionUser): string | undefined {
  return user.displayName ?? user.userName;
}

// --- messages ---------------------------------------------------------------------

function author(message: Json): MessageAuthor {
  return isObject(message.author) ? (message.author as MessageAuthor) : {};
}

/** The author's field, else the message's own flat field, else null. */
function fromAuthorOrFlat(message: Json, authorField: string, flatField: string): unknown {
  const value = author(message)[authorField];
  if (value !== undefined && value !== null) return value;
  const flat = message[flatField];
  return flat !== undefined && flat !== null ? flat : null;
}

/** Keeps `threadInfo` only when it names a post, with its defaults. */
function withThreadInfo(message: Message): Message {
  const info = message.threadInfo as unknown;
  if (info === undefined) return message;
  if (!isObject(info) || !nonEmptyText(info.postId)) {
    const { threadInfo: _dropped, ...rest } = message;
    return rest as Message;
  }
  return {
    ...message,
    threadInfo: {
      ...info,
      postId: info.postId as string,
      title: firstText('', info.title),
      replyCount: typeof info.replyCount === 'number' ? info.replyCount : 0,
    },
  };
}

/** A message of a history page, flattened for the views. */
export function normalizeHistoryMessage(raw: Json): Message {
  const a = author(raw);
  const message = copyWith<Message>(raw, {
    senderName: nonEmptyText(a.displayName) ?? nonEmptyText(a.name) ?? nonEmptyText(raw.senderName) ?? UNKNOWN_USER,
    senderUsername: fromAuthorOrFlat(raw, 'username', 'senderUsername') as string | null,
    senderAvatar: fromAuthorOrFlat(raw, 'avatarUrl', 'senderAvatar') as string | null,
    senderIsServerBanned: (fromAuthorOrFlat(raw, 'isServerBanned', 'senderIsServerBanned') as boolean | null) ?? false,
    senderServerTag: fromAuthorOrFlat(raw, 'serverTag', 'senderServerTag') as string | null,
    senderServerTagColor: fromAuthorOrFlat(raw, 'serverTagColor', 'senderServerTagColor') as string | null,
    senderServerTagEmoji: fromAuthorOrFlat(raw, 'serverTagEmoji', 'senderServerTagEmoji') as string | null,
    senderPrimaryTag: fromAuthorOrFlat(raw, 'primaryTag', 'senderPrimaryTag'),
    senderAvatarDecoration: fromAuthorOrFlat(raw, 'avatarDecoration', 'senderAvatarDecoration'),
    senderAvatarDecorationUrl: fromAuthorOrFlat(raw, 'avatarDecorationUrl', 'senderAvatarDecorationUrl') as string | null,
    senderIsBot: Boolean(a.isBot ?? raw.senderIsBot ?? false),
  });
  const ids = list<string>(raw.attachmentIds);
  if (ids.length > 0) message.attachments = attachmentPlaceholders(ids);
  return withThreadInfo(message);
}

/** A channel message that arrived on the socket. */
export function normalizeSocketMessage(raw: Json, now?: Date): Message {
  const a = author(raw);
  return copyWith<Message>(raw, {
    createdAt: nonEmptyText(raw.createdAt) ?? (now ?? new Date()).toISOString(),
    senderName: nonEmptyText(a.displayName) ?? nonEmptyText(a.name) ?? UNKNOWN_USER,
    senderAvatar: (a.avatarUrl as string | undefined) ?? null,
    senderUsername: (a.username as string | undefined) ?? null,
    senderIsBot: a.isBot ?? false,
    senderPrimaryTag: fromAuthorOrFlat(raw, 'primaryTag', 'senderPrimaryTag'),
    senderAvatarDecoration: a.avatarDecoration ?? null,
    senderAvatarDecorationUrl: (a.avatarDecorationUrl as string | undefined) ?? null,
    attachments: rebuildAttachments(raw),
  });
}

/** The id of a direct message that arrived without one. */
export function directMessageId(senderId: unknown, receiverId: unknown, createdAt: string): string {
  return [nonEmptyText(senderId) ?? 'u', nonEmptyText(receiverId) ?? 'u', createdAt, randomBase36(8)].join('-');
}

/** A direct message that arrived on the socket: its own flat fields, an id, a time and rebuilt attachments. */
export function normalizeDirectMessage(raw: Json, now: Date = new Date()): Message {
  const createdAt = nonEmptyText(raw.createdAt) ?? now.toISOString();
  return copyWith<Message>(raw, {
    id: nonEmptyText(raw.id) ?? directMessageId(raw.senderId, raw.receiverId, createdAt),
    createdAt,
    attachments: rebuildAttachments(raw),
  });
}

/** Whether a direct message's sender must be looked up to be shown. */
export function needsSenderLookup(message: Message): boolean {
  if (!message.senderId) return false;
  const name = message.senderName;
  return !message.senderAvatar || !name || name === UNKNOWN_USER || name === 'Unknown';
}

/**
 * Fills a direct message's sender from the user lookup (the batched user
 * lookup of the session); a failed lookup leaves the message as it is.
 */
export async function resolveDirectMessageSender(
  message: Message,
  lookup: (userId: string) => Promise<{ name?: string; avatarUrl?: string; username?: string } | null | undefined>,
): Promise<Message> {
  if (!needsSenderLookup(message)) return message;
  try {
    const user = await lookup(message.senderId as string);
    if (!user) return message;
    return {
      ...message,
      senderName: nonEmptyText(user.name) ?? nonEmptyText(message.senderName) ?? UNKNOWN_USER,
      senderAvatar: user.avatarUrl ?? message.senderAvatar ?? null,
      senderUsername: user.username ?? message.senderUsername ?? null,
      senderIsBot: false,
    };
  } catch {
    return message;
  }
}

/** The other user of a direct message: the receiver when I sent it, else the sender. */
export function directConversationId(message: Pick<Message, 'senderId' | 'receiverId'>, myId: string): string {
  return (message.senderId === myId ? message.receiverId : message.senderId) ?? '';
}
