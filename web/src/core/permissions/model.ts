// The permission model of server members: the named bits, the display groups,
// the check with its implications, and the computation of a member's effective
// set from a server's permission seed (roles, owner, additional admins and
// channel overwrites). The back end computes the same from the same data; the
// client uses the result to show or hide actions, never to grant anything.
//
// Sets are 64-bit. JavaScript numbers lose bits above 2^53, so every operation
// computes on BigInt and answers a plain number; all defined bits are below 48,
// so the numbers stay exact.
import type { PermissionOverwrite, PermissionSeed, PermissionSet, Role } from '../records/index.ts';

export type { PermissionSet };

const BITS = {
  VIEW_CHANNELS: 0,
  MANAGE_CHANNELS: 1,
  MANAGE_ROLES: 2,
  MANAGE_SERVER: 3,
  CREATE_INVITE: 4,
  KICK_MEMBERS: 5,
  BAN_MEMBERS: 6,
  ADMINISTRATOR: 7,
  SEND_MESSAGES: 8,
  READ_MESSAGE_HISTORY: 9,
  MENTION_EVERYONE: 10,
  USE_EXTERNAL_EMOJIS: 11,
  ADD_REACTIONS: 12,
  ATTACH_FILES: 13,
  EMBED_LINKS: 14,
  MANAGE_MESSAGES: 15,
  CONNECT: 16,
  SPEAK: 17,
  MUTE_MEMBERS: 18,
  DEAFEN_MEMBERS: 19,
  MOVE_MEMBERS: 20,
  USE_VOICE_ACTIVITY: 21,
  PRIORITY_SPEAKER: 22,
  USE_CAMERA: 24,
  SCREEN_SHARE: 25,
  READ_TASKS: 31,
  CREATE_TASKS: 32,
  MANAGE_TASKS: 33,
  READ_THREADS: 34,
  CREATE_THREADS: 35,
  MANAGE_THREADS: 36,
  READ_EVENTS: 37,
  CREATE_EVENTS: 38,
  MANAGE_EVENTS: 39,
  BYPASS_SLOWMODE: 40,
  MODERATE_MEMBERS: 41,
  VIEW_AUDIT_LOG: 42,
  MANAGE_WEBHOOKS: 43,
  MANAGE_EXPRESSIONS: 44,
  MANAGE_NICKNAMES: 45,
  CHANGE_NICKNAME: 46,
  PIN_MESSAGES: 47,
} as const;

export type PermissionName = keyof typeof BITS;

/** Each permission's value: 2 to the power of its bit. */
export const PERMISSIONS = Object.freeze(
  Object.fromEntries(Object.entries(BITS).map(([name, bit]) => [name, 2 ** bit])) as Record<PermissionName, number>,
);

const LABELS: Record<PermissionName, string> = {
  VIEW_CHANNELS: 'View Channels',
  MANAGE_CHANNELS: 'Manage Channels',
  MANAGE_ROLES: 'Manage Roles',
  MANAGE_SERVER: 'Manage Server',
  CREATE_INVITE: 'Create Invite',
  KICK_MEMBERS: 'Kick Members',
  BAN_MEMBERS: 'Ban Members',
  ADMINISTRATOR: 'Administrator',
  SEND_MESSAGES: 'Send Messages',
  READ_MESSAGE_HISTORY: 'Read Message History',
  MENTION_EVERYONE: 'Mention @everyone and @here',
  USE_EXTERNAL_EMOJIS: 'Use External Emojis',
  ADD_REACTIONS: 'Add Reactions',
  ATTACH_FILES: 'Attach Files',
  EMBED_LINKS: 'Embed Links',
  MANAGE_MESSAGES: 'Manage Messages',
  CONNECT: 'Connect to Voice',
  SPEAK: 'Speak',
  MUTE_MEMBERS: 'Mute Members',
  DEAFEN_MEMBERS: 'Deafen Members',
  MOVE_MEMBERS: 'Move Members',
  USE_VOICE_ACTIVITY: 'Use Voice Activity',
  PRIORITY_SPEAKER: 'Priority Speaker',
  USE_CAMERA: 'Use Camera',
  SCREEN_SHARE: 'Screen Share',
  READ_TASKS: 'View Tasks',
  CREATE_TASKS: 'Create Tasks',
  MANAGE_TASKS: 'Manage Tasks',
  READ_THREADS: 'View Threads',
  CREATE_THREADS: 'Create Threads',
  MANAGE_THREADS: 'Manage Threads',
  READ_EVENTS: 'View Calendar Events',
  CREATE_EVENTS: 'Create Calendar Events',
  MANAGE_EVENTS: 'Manage Calendar Events',
  BYPASS_SLOWMODE: 'Bypass Slowmode',
  MODERATE_MEMBERS: 'Timeout Members',
  VIEW_AUDIT_LOG: 'View Audit Log',
  MANAGE_WEBHOOKS: 'Manage Webhooks',
  MANAGE_EXPRESSIONS: 'Manage Emoji & Stickers',
  MANAGE_NICKNAMES: 'Manage Nicknames',
  CHANGE_NICKNAME: 'Change Nickname',
  PIN_MESSAGES: 'Pin Messages',
};

/** The label of each permission, found by its name or by its value (2^bit). */
export const PERMISSION_NAMES: Readonly<Record<PermissionName, string> & Record<number, string | undefined>> = Object.freeze({
  ...LABELS,
  ...Object.fromEntries(Object.entries(LABELS).map(([name, label]) => [PERMISSIONS[name as PermissionName], label])),
});

const ALL_BITS = (1n << 48n) - 1n;

/** Bits 0 to 47: what the owner, additional admins and administrators hold. */
export const ALL_PERMISSIONS = Number(ALL_BITS);

// --- bit helpers -----------------------------------------------------------------

/** A set as BigInt: numbers and decimal texts are read alike; anything else is empty. */
export function toBits(value: unknown): bigint {
  if (typeof value === 'bigint') return value >= 0n ? value : 0n;
  if (typeof value === 'number') return Number.isSafeInteger(value) && value > 0 ? BigInt(value) : 0n;
  if (typeof value === 'string') {
    const text = value.trim();
    return /^\d+$/.test(text) ? BigInt(text) : 0n;
  }
  return 0n;
}

function toNumber(bits: bigint): number {
  return Number(bits & ((1n << 64n) - 1n));
}

export function bOr(a: PermissionSet, b: PermissionSet): number {
  return toNumber(toBits(a) | toBits(b));
}

export function bAnd(a: PermissionSet, b: PermissionSet): number {
  return toNumber(toBits(a) & toBits(b));
}

/** `a` without the bits of `b`. */
export function bAndNot(a: PermissionSet, b: PermissionSet): number {
  return toNumber(toBits(a) & ~toBits(b));
}

/** True when every bit of `bit` is in `set`. */
export function bHas(set: PermissionSet, bit: PermissionSet): boolean {
  const wanted = toBits(bit);
  return (toBits(set) & wanted) === wanted;
}

function union(names: readonly PermissionName[]): number {
  return names.reduce((set, name) => bOr(set, PERMISSIONS[name]), 0);
}

/** What "@everyone" holds when a seed has no "@everyone" row. */
export const DEFAULT_EVERYONE_PERMS = union([
  'VIEW_CHANNELS',
  'SEND_MESSAGES',
  'READ_MESSAGE_HISTORY',
  'ADD_REACTIONS',
  'ATTACH_FILES',
  'EMBED_LINKS',
  'CONNECT',
  'SPEAK',
  'USE_VOICE_ACTIVITY',
  'USE_CAMERA',
  'SCREEN_SHARE',
  'READ_TASKS',
  'READ_THREADS',
  'READ_EVENTS',
  'CHANGE_NICKNAME',
]);

// --- display groups ----------------------------------------------------------------

export interface PermissionCategory {
  id: string;
  label: string;
  keys: PermissionName[];
}

export const PERMISSION_CATEGORIES: readonly PermissionCategory[] = Object.freeze([
  {
    id: 'general',
    label: 'General',
    keys: ['VIEW_CHANNELS', 'MANAGE_CHANNELS', 'MANAGE_ROLES', 'MANAGE_EXPRESSIONS', 'VIEW_AUDIT_LOG', 'MANAGE_WEBHOOKS', 'MANAGE_SERVER'],
  },
  {
    id: 'membership',
    label: 'Membership',
    keys: ['CHANGE_NICKNAME', 'MANAGE_NICKNAMES', 'KICK_MEMBERS', 'BAN_MEMBERS', 'MODERATE_MEMBERS'],
  },
  {
    id: 'text',
    label: 'Text',
    keys: [
      'SEND_MESSAGES',
      'READ_MESSAGE_HISTORY',
      'ATTACH_FILES',
      'EMBED_LINKS',
      'ADD_REACTIONS',
      'MENTION_EVERYONE',
      'MANAGE_MESSAGES',
      'PIN_MESSAGES',
      'BYPASS_SLOWMODE',
    ],
  },
  {
    id: 'voice',
    label: 'Voice',
    keys: ['CONNECT', 'SPEAK', 'USE_CAMERA', 'SCREEN_SHARE', 'USE_VOICE_ACTIVITY', 'MUTE_MEMBERS', 'DEAFEN_MEMBERS', 'MOVE_MEMBERS'],
  },
  { id: 'features', label: 'Threads, Tasks & Events', keys: ['CREATE_THREADS', 'CREATE_TASKS', 'CREATE_EVENTS'] },
  { id: 'advanced', label: 'Advanced', keys: ['ADMINISTRATOR'] },
]);

export const ROLE_EDITOR_SECTIONS: readonly { id: string; keys: PermissionName[] }[] = Object.freeze(
  PERMISSION_CATEGORIES.map(({ id, keys }) => ({ id, keys })),
);

export const ROLE_EDITOR_PERMISSION_KEYS: readonly PermissionName[] = Object.freeze(
  ROLE_EDITOR_SECTIONS.flatMap((section) => section.keys),
);

/** The bits the role editor shows and may change; it keeps the others as they are. */
export const EDITOR_MANAGED_PERMISSIONS = union(ROLE_EDITOR_PERMISSION_KEYS);

// --- channel-type lists -------------------------------------------------------------

export interface ChannelTypePermission {
  key: PermissionName;
  label: string;
}

const entry = (key: PermissionName, label: string): ChannelTypePermission => ({ key, label });

const BASE_ENTRIES = [entry('VIEW_CHANNELS', 'View Channel'), entry('MANAGE_CHANNELS', 'Manage Channel')];

const TEXT_ENTRIES = [
  entry('SEND_MESSAGES', 'Send Messages'),
  entry('READ_MESSAGE_HISTORY', 'Read Message History'),
  entry('EMBED_LINKS', 'Embed Links'),
  entry('ATTACH_FILES', 'Attach Files'),
  entry('ADD_REACTIONS', 'Add Reactions'),
  entry('MENTION_EVERYONE', 'Mention @everyone'),
  entry('MANAGE_MESSAGES', 'Manage Messages'),
  entry('PIN_MESSAGES', 'Pin Messages'),
];

const VOICE_ENTRIES = [
  entry('CONNECT', 'Connect to Voice'),
  entry('SPEAK', 'Speak'),
  entry('USE_CAMERA', 'Use Camera'),
  entry('SCREEN_SHARE', 'Screen Share'),
  entry('MUTE_MEMBERS', 'Mute Members'),
  entry('DEAFEN_MEMBERS', 'Deafen Members'),
  entry('MOVE_MEMBERS', 'Move Members'),
];

const THREAD_ENTRIES = [
  entry('CREATE_THREADS', 'Create Threads'),
  entry('SEND_MESSAGES', 'Reply to Posts'),
  entry('EMBED_LINKS', 'Embed Links'),
  entry('ATTACH_FILES', 'Attach Files'),
  entry('ADD_REACTIONS', 'Add Reactions'),
];

const TASK_ENTRIES = [entry('CREATE_TASKS', 'Create Tasks')];
const EVENT_ENTRIES = [entry('CREATE_EVENTS', 'Create Calendar Events')];

const OTHER_ENTRIES = [
  entry('SEND_MESSAGES', 'Send Messages'),
  entry('READ_MESSAGE_HISTORY', 'Read Message History'),
  entry('EMBED_LINKS', 'Embed Links'),
  entry('ATTACH_FILES', 'Attach Files'),
  entry('ADD_REACTIONS', 'Add Reactions'),
  entry('CONNECT', 'Connect to Voice'),
  entry('SPEAK', 'Speak'),
  entry('USE_CAMERA', 'Use Camera'),
  entry('SCREEN_SHARE', 'Screen Share'),
  entry('CREATE_TASKS', 'Create Tasks'),
  entry('CREATE_EVENTS', 'Create Calendar Events'),
];

function uniqueByKey(entries: ChannelTypePermission[]): ChannelTypePermission[] {
  const seen = new Set<PermissionName>();
  return entries.filter((item) => !seen.has(item.key) && seen.add(item.key));
}

/** The permissions the channel-permission editor offers for a channel type (or "category"). */
export function getChannelTypePermissions(type: string | null | undefined): ChannelTypePermission[] {
  switch ((type ?? '').toLowerCase()) {
    case 'text':
    case 'text_channel':
      return [...BASE_ENTRIES, ...TEXT_ENTRIES];
    case 'video':
    case 'voice_channel':
      return [...BASE_ENTRIES, ...VOICE_ENTRIES];
    case 'threads':
    case 'thread_channel':
      return [...BASE_ENTRIES, ...THREAD_ENTRIES];
    case 'task':
    case 'tasks':
    case 'task_channel':
      return [...BASE_ENTRIES, ...TASK_ENTRIES];
    case 'calendar':
    case 'event':
    case 'events':
    case 'calendar_channel':
      return [...BASE_ENTRIES, ...EVENT_ENTRIES];
    case 'category':
      return uniqueByKey([...BASE_ENTRIES, ...TEXT_ENTRIES, ...VOICE_ENTRIES, ...THREAD_ENTRIES, ...TASK_ENTRIES, ...EVENT_ENTRIES]);
    default:
      return [...BASE_ENTRIES, ...OTHER_ENTRIES];
  }
}

const GENERAL_SUPPORTED: PermissionName[] = [
  'VIEW_CHANNELS',
  'MANAGE_CHANNELS',
  'MANAGE_ROLES',
  'MANAGE_SERVER',
  'CREATE_INVITE',
  'KICK_MEMBERS',
  'BAN_MEMBERS',
  'ADMINISTRATOR',
];
const TEXT_SUPPORTED: PermissionName[] = [
  'SEND_MESSAGES',
  'READ_MESSAGE_HISTORY',
  'USE_EXTERNAL_EMOJIS',
  'ADD_REACTIONS',
  'ATTACH_FILES',
  'EMBED_LINKS',
  'MENTION_EVERYONE',
  'MANAGE_MESSAGES',
  'PIN_MESSAGES',
];
const VOICE_SUPPORTED: PermissionName[] = [
  'CONNECT',
  'SPEAK',
  'MUTE_MEMBERS',
  'DEAFEN_MEMBERS',
  'MOVE_MEMBERS',
  'USE_VOICE_ACTIVITY',
  'PRIORITY_SPEAKER',
];

const SUPPORTED_BY_TYPE: Record<string, PermissionName[]> = {
  text: TEXT_SUPPORTED,
  threads: ['READ_THREADS', 'CREATE_THREADS', 'MANAGE_THREADS', ...TEXT_SUPPORTED.filter((name) => name !== 'READ_MESSAGE_HISTORY')],
  tasks: ['CREATE_TASKS'],
  calendar: ['CREATE_EVENTS'],
  voice: [...VOICE_SUPPORTED, ...TEXT_SUPPORTED],
  video: ['USE_CAMERA', 'SCREEN_SHARE', ...VOICE_SUPPORTED, ...TEXT_SUPPORTED],
};

/** Whether a permission means something in a channel of the given type. */
export function channelSupportsPermission(channelType: string, permission: PermissionSet): boolean {
  const names = [...GENERAL_SUPPORTED, ...(SUPPORTED_BY_TYPE[channelType] ?? [])];
  const wanted = toBits(permission);
  return names.some((name) => toBits(PERMISSIONS[name]) === wanted);
}

// --- the check ------------------------------------------------------------------------

const P = PERMISSIONS;
/** What MANAGE_CHANNELS also grants. */
const GRANTED_BY_MANAGE_CHANNELS = [
  P.MANAGE_MESSAGES,
  P.PIN_MESSAGES,
  P.CREATE_TASKS,
  P.MANAGE_TASKS,
  P.MANAGE_EVENTS,
  P.MANAGE_THREADS,
  P.MOVE_MEMBERS,
  P.CREATE_EVENTS,
].map(BigInt);
/** Reading a feature's items is viewing its channel; managing them is managing the channel. */
const CHECKED_AS = new Map<bigint, number>([
  [BigInt(P.READ_TASKS), P.VIEW_CHANNELS],
  [BigInt(P.READ_EVENTS), P.VIEW_CHANNELS],
  [BigInt(P.READ_THREADS), P.VIEW_CHANNELS],
  [BigInt(P.MANAGE_TASKS), P.MANAGE_CHANNELS],
  [BigInt(P.MANAGE_EVENTS), P.MANAGE_CHANNELS],
  [BigInt(P.MANAGE_THREADS), P.MANAGE_CHANNELS],
]);

/** Whether a set grants a permission, with the model's implications. */
export function hasPermission(set: PermissionSet, permission: PermissionSet): boolean {
  if (bHas(set, P.ADMINISTRATOR)) return true;
  const wanted = toBits(permission);
  if (bHas(set, P.MANAGE_CHANNELS) && GRANTED_BY_MANAGE_CHANNELS.includes(wanted)) return true;
  return bHas(set, CHECKED_AS.get(wanted) ?? wanted);
}

export function hasAnyPermission(set: PermissionSet, permissions: readonly PermissionSet[]): boolean {
  return permissions.some((permission) => hasPermission(set, permission));
}

export function hasAllPermissions(set: PermissionSet, permissions: readonly PermissionSet[]): boolean {
  return permissions.every((permission) => hasPermission(set, permission));
}

// --- computation ------------------------------------------------------------------------

export const EVERYONE_ROLE_ID = '@everyone';

/** Logs every step when the page sets `window.__PERM_DEBUG__`. */
function trace(...args: unknown[]): void {
  if (typeof window !== 'undefined' && (window as unknown as { __PERM_DEBUG__?: unknown }).__PERM_DEBUG__) {
    console.log('[computePermissions]', ...args);
  }
}

function roleById(roles: readonly Role[], id: string): Role | undefined {
  return roles.find((role) => role.id === id);
}

/**
 * Applies a channel's overwrites to a base set in three steps, each clearing
 * its deny bits and then setting its allow bits: "@everyone"'s, then the
 * member's other roles' together, then the member's own.
 */
export function applyChannelOverwrites(
  base: PermissionSet,
  userId: string,
  roleIds: readonly string[],
  overwrites: readonly PermissionOverwrite[],
): number {
  let bits = toBits(base);
  const everyone = overwrites.find((item) => item.type === 'role' && item.targetId === EVERYONE_ROLE_ID);
  if (everyone) bits = (bits & ~toBits(everyone.deny)) | toBits(everyone.allow);

  const mine = new Set(roleIds.filter((id) => id !== EVERYONE_ROLE_ID));
  let allow = 0n;
  let deny = 0n;
  for (const item of overwrites) {
    if (item.type === 'role' && mine.has(item.targetId)) {
      allow |= toBits(item.allow);
      deny |= toBits(item.deny);
    }
  }
  bits = (bits & ~deny) | allow;

  const own = overwrites.find((item) => (item.type === 'user' || item.type === 'member') && item.targetId === userId);
  if (own) bits = (bits & ~toBits(own.deny)) | toBits(own.allow);
  return toNumber(bits);
}

/** A member's effective set in the server, or in one of its channels. */
export function computePermissions(seed: PermissionSeed, userId: string, channelId?: string | null): number {
  if (userId && userId === seed.ownerId) {
    trace('owner', userId);
    return ALL_PERMISSIONS;
  }
  const roleIds = seed.myRoleIds.includes(EVERYONE_ROLE_ID) ? [...seed.myRoleIds] : [...seed.myRoleIds, EVERYONE_ROLE_ID];
  let base = 0n;
  for (const id of roleIds) {
    const role = roleById(seed.roles, id);
    if (id === EVERYONE_ROLE_ID) base |= role ? toBits(role.permissions) : toBits(DEFAULT_EVERYONE_PERMS);
    else if (role) base |= toBits(role.permissions);
  }
  trace('roles', roleIds, 'base', base.toString());
  if (seed.additionalAdmins.includes(userId) || (base & toBits(P.ADMINISTRATOR)) !== 0n) {
    trace('administrator', userId);
    return ALL_PERMISSIONS;
  }
  if (!channelId) return toNumber(base);
  const overwrites = seed.channelOverwrites[channelId];
  if (!overwrites || overwrites.length === 0) return toNumber(base);
  const result = applyChannelOverwrites(base, userId, roleIds, overwrites);
  trace('channel', channelId, 'result', result);
  return result;
}

/** A REST overwrite body from lists of permission values. */
export function createPermissionOverride(
  targetId: string,
  targetType: 'role' | 'user',
  allowList: readonly PermissionSet[] = [],
  denyList: readonly PermissionSet[] = [],
): { target_id: string; target_type: 'role' | 'user'; allow: number; deny: number } {
  return {
    target_id: targetId,
    target_type: targetType,
    allow: allowList.reduce<number>((set, bit) => bOr(set, bit), 0),
    deny: denyList.reduce<number>((set, bit) => bOr(set, bit), 0),
  };
}

/** Holding any of these in a server offers its settings. */
export const SERVER_SETTINGS_PERMISSIONS: readonly number[] = Object.freeze(
  (
    [
      'MANAGE_SERVER',
      'MANAGE_ROLES',
      'KICK_MEMBERS',
      'BAN_MEMBERS',
      'MODERATE_MEMBERS',
      'MANAGE_NICKNAMES',
      'MANAGE_EXPRESSIONS',
      'VIEW_AUDIT_LOG',
      'MANAGE_WEBHOOKS',
    ] as const
  ).map((name) => PERMISSIONS[name]),
);
