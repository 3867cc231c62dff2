// The remaining records of the data layer: presence, voice states and calls,
// server tags, the inbox, forum posts, tasks, calendar events, friend requests
// and direct-message conversations, with the defaults and aliases each takes.
import { bool, firstText, isObject, list, nonEmptyText, type Json } from './common.ts';

// --- presence ----------------------------------------------------------------------

export const ACTIVITY_FIELDS = [
  'activityName',
  'activityType',
  'activityStartedAt',
  'activityAppId',
  'activityIconHash',
  'activityDetails',
  'activityState',
] as const;

export interface PresenceRecord {
  userId: string;
  isOnline?: boolean;
  statusType?: string;
  statusText?: string | null;
  statusEmoji?: string | null;
  lastSeen?: string | null;
  username?: string;
  activityName?: string | null;
  activityType?: unknown;
  activityStartedAt?: unknown;
  activityAppId?: unknown;
  activityIconHash?: unknown;
  activityDetails?: unknown;
  activityState?: unknown;
  [field: string]: unknown;
}

const ONLINE_STATUSES = new Set(['online', 'idle', 'dnd']);

/** Online exactly when the status is "online", "idle" or "dnd". */
export function isOnlineStatus(statusType: unknown): boolean {
  return typeof statusType === 'string' && ONLINE_STATUSES.has(statusType);
}

/**
 * A presence update merged over the stored record. `serverId` and `_seq` are
 * never stored; going offline, or an activity name turning null, clears the
 * activity fields the update does not carry.
 */
export function mergePresence(previous: PresenceRecord | undefined, update: Json): PresenceRecord {
  const { serverId: _serverId, _seq, ...fields } = update;
  const merged: PresenceRecord = { ...previous, ...fields, userId: firstText(previous?.userId ?? '', fields.userId) };
  if (typeof fields.statusType === 'string') merged.isOnline = isOnlineStatus(fields.statusType);
  const offline = fields.isOnline === false || fields.statusType === 'offline' || fields.statusType === 'invisible';
  if (offline || ('activityName' in fields && fields.activityName === null)) {
    for (const field of ACTIVITY_FIELDS) if (!(field in fields)) merged[field] = null;
  }
  return merged;
}

// --- voice states and calls --------------------------------------------------------

/** The server key under which direct calls' voice states are filed. */
export const DM_VOICE_KEY = 'DM';

export interface VoiceState {
  userId: string;
  serverId?: string;
  channelId?: string;
  callId?: string;
  selfMute?: boolean;
  selfDeaf?: boolean;
  selfVideo?: boolean;
  selfStream?: boolean;
  serverMute?: boolean;
  serverMuted?: boolean;
  serverDeaf?: boolean;
  nickname?: string;
  userName?: string;
  userAvatar?: string;
  version?: number;
  timestamp?: number;
  _remove?: boolean;
  [field: string]: unknown;
}

/** A voice state with `serverMuted` copied from `serverMute` when absent. */
export function normalizeVoiceState(raw: VoiceState): VoiceState {
  return raw.serverMuted === undefined && raw.serverMute !== undefined ? { ...raw, serverMuted: raw.serverMute } : { ...raw };
}

/** An update older than the stored state (lower version, time not newer) is ignored. */
export function isStaleVoiceState(stored: VoiceState | undefined, incoming: VoiceState): boolean {
  if (!stored || typeof stored.version !== 'number' || typeof incoming.version !== 'number') return false;
  return incoming.version < stored.version && !((incoming.timestamp ?? 0) > (stored.timestamp ?? 0));
}

export interface Call {
  callId: string;
  callType?: 'dm' | 'server_channel' | string;
  status?: 'ringing' | 'active' | 'ended' | string;
  initiatorId?: string;
  initiatorName?: string;
  dmRecipientId?: string;
  serverId?: string;
  channelId?: string;
  participants: Record<string, unknown>;
  ringing: string[];
  awaitingInitiator?: boolean;
  createdAt?: string;
  [field: string]: unknown;
}

export function normalizeCall(raw: Json): Call {
  return {
    ...raw,
    callId: nonEmptyText(raw.callId) ?? firstText('', raw.id),
    participants: isObject(raw.participants) ? raw.participants : {},
    ringing: list<string>(raw.ringing),
  };
}

/** The key of a direct call: the two user ids, sorted, joined with "_". */
export function dmCallKey(a: string, b: string): string {
  return [a, b].sort().join('_');
}

/** The key of a channel call. */
export function channelCallKey(serverId: string, channelId: string): string {
  return `${serverId}:${channelId}`;
}

// --- server tags -------------------------------------------------------------------

export const DEFAULT_TAG_COLOR = '#99AAB5';

export interface ServerTagDefinition {
  tagId: string;
  serverId: string;
  name: string;
  color?: string | null;
  emoji?: string | null;
  iconUrl?: string | null;
  position?: number;
  [field: string]: unknown;
}

// --- inbox ---------------------------------------------------------------------------

export interface InboxEntry {
  id: string;
  type: string;
  title?: string;
  body?: string;
  senderId?: string;
  senderName?: string;
  senderAvatar?: string;
  serverId?: string;
  serverName?: string;
  channelId?: string;
  channelName?: string;
  messageId?: string;
  threadId?: string;
  createdAt?: string;
  isRead?: boolean;
  [field: string]: unknown;
}

// --- forum posts ----------------------------------------------------------------------

export interface ThreadPost {
  id: string;
  channelId: string;
  serverId: string;
  title: string;
  content?: string;
  categoryId?: string | null;
  authorId?: string;
  authorName?: string;
  author?: Json;
  excerpt?: string;
  participants?: unknown[];
  createdAt?: string;
  lastActivityAt?: string;
  replyCount?: number;
  lastReply?: unknown;
  isPinned?: boolean;
  isLocked?: boolean;
  isClosed?: boolean;
  closedBy?: string | null;
  closedAt?: string | null;
  isFollowing?: boolean;
  isUnread?: boolean;
  lastReadAt?: string | null;
  previewImages?: string[];
  rootMessageId?: string | null;
  sourceMessageId?: string | null;
  [field: string]: unknown;
}

export interface ThreadCategory {
  id: string;
  name: string;
  position?: number;
  serverId?: string;
  description?: string;
  isActive?: boolean;
  [field: string]: unknown;
}

// --- tasks and calendar events -------------------------------------------------------

export const TASK_STATUSES = ['todo', 'in_progress', 'backlog', 'review', 'done'] as const;
export const TASK_PRIORITIES = ['low', 'medium', 'high', 'urgent'] as const;
/** Statuses that count as closed. */
export const CLOSED_TASK_STATUSES: ReadonlySet<string> = new Set(['done', 'completed', 'cancelled']);

export interface Task {
  id: string;
  title: string;
  description: string;
  status: string;
  priority: string;
  dueDate: string | null;
  assigneeId?: string | null;
  serverId?: string;
  channelId?: string;
  attachments: unknown[];
  createdAt?: string;
  updatedAt?: string;
  nonce?: string;
  creatorId?: string;
  authorId?: string;
  authorName: string;
  [field: string]: unknown;
}

/** An incoming task with its defaults and its author taken from whichever fields arrived. */
export function normalizeTask(raw: Json): Task {
  const creatorId = nonEmptyText(raw.createdBy) ?? nonEmptyText(raw.creatorId);
  return {
    ...raw,
    id: firstText('', raw.id),
    title: firstText('', raw.title),
    description: firstText('', raw.description),
    status: nonEmptyText(raw.status) ?? 'todo',
    priority: nonEmptyText(raw.priority) ?? 'medium',
    dueDate: (raw.dueDate as string | null | undefined) ?? null,
    attachments: list(raw.attachments),
    creatorId,
    authorId: nonEmptyText(raw.authorId) ?? nonEmptyText(raw.createdBy) ?? nonEmptyText(raw.creatorId),
    authorName: nonEmptyText(raw.authorName) ?? nonEmptyText(raw.createdByName) ?? 'User',
  };
}

export const DEFAULT_EVENT_COLOR = '#4F46E5';

export interface CalendarEvent {
  id: string;
  title: string;
  description: string;
  startTime: string;
  endTime: string;
  allDay: boolean;
  location: string;
  color: string;
  isRecurring: boolean;
  recurrencePattern: unknown;
  type?: string;
  serverId?: string;
  channelId?: string;
  createdByName: string;
  createdAt?: string;
  updatedAt?: string;
  nonce?: string;
  [field: string]: unknown;
}

export function normalizeCalendarEvent(raw: Json): CalendarEvent {
  return {
    ...raw,
    id: firstText('', raw.id),
    title: firstText('', raw.title),
    description: firstText('', raw.description),
    startTime: firstText('', raw.startTime),
    endTime: firstText('', raw.endTime),
    allDay: bool(raw.allDay),
    location: firstText('', raw.location),
    color: nonEmptyText(raw.color) ?? DEFAULT_EVENT_COLOR,
    isRecurring: bool(raw.isRecurring),
    recurrencePattern: raw.recurrencePattern ?? null,
    createdByName: nonEmptyText(raw.createdByName) ?? 'User',
  };
}

// --- friends and direct-message conversations ------------------------------------------

export interface UserDetails {
  name: string;
  username: string;
  avatarUrl: string;
}

export interface FriendRequest {
  id: string;
  senderId?: string;
  receiverId?: string;
  status?: string;
  message?: string;
  senderDetails?: UserDetails;
  receiverDetails?: UserDetails;
  createdAt?: string;
  updatedAt?: string;
  [field: string]: unknown;
}

function details(nested: unknown, name: unknown, username: unknown, avatarUrl: unknown): UserDetails {
  const source = isObject(nested) ? nested : { name, username, avatarUrl };
  return {
    name: nonEmptyText(source.name) ?? 'Unknown User',
    username: nonEmptyText(source.username) ?? 'unknown',
    avatarUrl: firstText('', source.avatarUrl),
  };
}

/** A friend request; `direction` says which side's details it carries. */
export function normalizeFriendRequest(raw: Json, direction: 'incoming' | 'outgoing'): FriendRequest {
  const request: FriendRequest = { ...raw, id: nonEmptyText(raw.id) ?? nonEmptyText(raw.requestId) ?? '' };
  if (direction === 'incoming') {
    request.senderDetails = details(raw.sender, raw.senderName, raw.senderUsername, raw.senderAvatarUrl);
  } else {
    request.receiverDetails = details(raw.receiver, raw.receiverName, raw.receiverUsername, raw.receiverAvatarUrl);
  }
  return request;
}

export interface DmConversation {
  id: string;
  otherUserId: string;
  otherUser: {
    id: string;
    name: string;
    username?: string;
    avatarUrl?: string;
    isOnline?: boolean;
    statusType?: string;
    [field: string]: unknown;
  };
  lastMessageAt?: string;
  lastMessageId?: string;
  lastMessageContent?: string;
  lastMessageAuthorId?: string;
  [field: string]: unknown;
}

export function normalizeDmConversation(raw: Json): DmConversation {
  const other: Json = isObject(raw.otherUser) ? raw.otherUser : {};
  const otherUserId = nonEmptyText(raw.otherUserId) ?? nonEmptyText(raw.id) ?? nonEmptyText(other.id) ?? '';
  return {
    ...raw,
    id: otherUserId,
    otherUserId,
    otherUser: {
      ...other,
      id: nonEmptyText(other.id) ?? otherUserId,
      name: nonEmptyText(other.name) ?? 'Unknown User',
      avatarUrl: nonEmptyText(other.avatar) ?? (other.avatarUrl as string | undefined),
    },
  };
}
