// The server permission model: the named bits, the default "@everyone" set, how roles and channel
// overwrites combine into one member's effective set, and the implications every check applies.
// The client computes the same thing from the same seed to decide what to offer; this copy is the
// one that decides what is allowed. Sets are bigints internally; on the wire they are numbers or
// decimal texts (every defined bit is below 48, so numbers stay exact).

export const PERMISSIONS = {
  VIEW_CHANNELS: 1n << 0n,
  MANAGE_CHANNELS: 1n << 1n,
  MANAGE_ROLES: 1n << 2n,
  MANAGE_SERVER: 1n << 3n,
  CREATE_INVITE: 1n << 4n,
  KICK_MEMBERS: 1n << 5n,
  BAN_MEMBERS: 1n << 6n,
  ADMINISTRATOR: 1n << 7n,
  SEND_MESSAGES: 1n << 8n,
  READ_MESSAGE_HISTORY: 1n << 9n,
  MENTION_EVERYONE: 1n << 10n,
  USE_EXTERNAL_EMOJIS: 1n << 11n,
  ADD_REACTIONS: 1n << 12n,
  ATTACH_FILES: 1n << 13n,
  EMBED_LINKS: 1n << 14n,
  MANAGE_MESSAGES: 1n << 15n,
  CONNECT: 1n << 16n,
  SPEAK: 1n << 17n,
  MUTE_MEMBERS: 1n << 18n,
  DEAFEN_MEMBERS: 1n << 19n,
  MOVE_MEMBERS: 1n << 20n,
  USE_VOICE_ACTIVITY: 1n << 21n,
  PRIORITY_SPEAKER: 1n << 22n,
  USE_CAMERA: 1n << 24n,
  SCREEN_SHARE: 1n << 25n,
  READ_TASKS: 1n << 31n,
  CREATE_TASKS: 1n << 32n,
  MANAGE_TASKS: 1n << 33n,
  READ_THREADS: 1n << 34n,
  CREATE_THREADS: 1n << 35n,
  MANAGE_THREADS: 1n << 36n,
  READ_EVENTS: 1n << 37n,
  CREATE_EVENTS: 1n << 38n,
  MANAGE_EVENTS: 1n << 39n,
  BYPASS_SLOWMODE: 1n << 40n,
  MODERATE_MEMBERS: 1n << 41n,
  VIEW_AUDIT_LOG: 1n << 42n,
  MANAGE_WEBHOOKS: 1n << 43n,
  MANAGE_EXPRESSIONS: 1n << 44n,
  MANAGE_NICKNAMES: 1n << 45n,
  CHANGE_NICKNAME: 1n << 46n,
  PIN_MESSAGES: 1n << 47n,
} as const;

export type PermissionName = keyof typeof PERMISSIONS;

export const PERMISSION_NAMES = Object.keys(PERMISSIONS) as PermissionName[];

/** Bits 0 to 47, the unnamed ones included (a role may carry them; nothing checks them). */
export const ALL_PERMISSIONS = (1n << 48n) - 1n;

/** What "@everyone" holds when a server has no "@everyone" role row, and what new servers start with. */
export const DEFAULT_EVERYONE_PERMS = [
  PERMISSIONS.VIEW_CHANNELS,
  PERMISSIONS.SEND_MESSAGES,
  PERMISSIONS.READ_MESSAGE_HISTORY,
  PERMISSIONS.ADD_REACTIONS,
  PERMISSIONS.ATTACH_FILES,
  PERMISSIONS.EMBED_LINKS,
  PERMISSIONS.CONNECT,
  PERMISSIONS.SPEAK,
  PERMISSIONS.USE_VOICE_ACTIVITY,
  PERMISSIONS.USE_CAMERA,
  PERMISSIONS.SCREEN_SHARE,
  PERMISSIONS.READ_TASKS,
  PERMISSIONS.READ_THREADS,
  PERMISSIONS.READ_EVENTS,
  PERMISSIONS.CHANGE_NICKNAME,
].reduce((set, bit) => set | bit, 0n);

export const EVERYONE_ROLE_ID = "@everyone";

/** A permission set as it may arrive: a number, a decimal text or a bigint. */
export type PermissionValue = bigint | number | string;

/**
 * Reads a set sent as a number or decimal text. Anything else (negative, fractional, not a number,
 * beyond 64 bits) is refused with null so callers can answer 400 instead of guessing.
 */
export function parsePermissionSet(value: unknown): bigint | null {
  if (typeof value === "bigint") return value >= 0n && value < 1n << 64n ? value : null;
  if (typeof value === "number") {
    return Number.isSafeInteger(value) && value >= 0 ? BigInt(value) : null;
  }
  if (typeof value === "string" && /^\d{1,20}$/.test(value.trim())) {
    const set = BigInt(value.trim());
    return set < 1n << 64n ? set : null;
  }
  return null;
}

/** A stored or seeded set; unreadable values count as the empty set. */
export function toSet(value: PermissionValue | null | undefined): bigint {
  return parsePermissionSet(value) ?? 0n;
}

/** A set for the wire: a plain number (exact, since only bits below 48 are ever kept). */
export function setToWire(set: bigint): number {
  return Number(set & ALL_PERMISSIONS);
}

// MANAGE_CHANNELS covers the management of what lives inside channels.
const IMPLIED_BY_MANAGE_CHANNELS = new Set<PermissionName>([
  "MANAGE_MESSAGES",
  "PIN_MESSAGES",
  "CREATE_TASKS",
  "MANAGE_TASKS",
  "MANAGE_EVENTS",
  "MANAGE_THREADS",
  "MOVE_MEMBERS",
  "CREATE_EVENTS",
]);

// Bits that are checked through another one.
const CHECKED_AS: Partial<Record<PermissionName, PermissionName>> = {
  READ_TASKS: "VIEW_CHANNELS",
  READ_EVENTS: "VIEW_CHANNELS",
  READ_THREADS: "VIEW_CHANNELS",
  MANAGE_TASKS: "MANAGE_CHANNELS",
  MANAGE_EVENTS: "MANAGE_CHANNELS",
  MANAGE_THREADS: "MANAGE_CHANNELS",
};

const has = (set: bigint, bit: bigint) => (set & bit) === bit;

/** Whether `set` grants `permission`, with the same implications the client applies. */
export function hasPermission(set: bigint, permission: PermissionName): boolean {
  if (has(set, PERMISSIONS.ADMINISTRATOR)) return true;
  if (has(set, PERMISSIONS.MANAGE_CHANNELS) && IMPLIED_BY_MANAGE_CHANNELS.has(permission)) return true;
  return has(set, PERMISSIONS[CHECKED_AS[permission] ?? permission]);
}

/** The names of the defined bits in `set` that `hasPermission` would refuse. */
export function missingPermissions(set: bigint, wanted: bigint): PermissionName[] {
  return PERMISSION_NAMES.filter((name) => has(wanted, PERMISSIONS[name]) && !hasPermission(set, name));
}

export interface SeedRole {
  id: string;
  permissions: PermissionValue;
  position?: number;
  isDefault?: boolean;
}

export interface SeedOverwrite {
  /** "member" is accepted as another spelling of "user". */
  type: "role" | "user" | "member";
  targetId: string;
  allow: PermissionValue;
  deny: PermissionValue;
}

/** One server's permission data as seen by one member. */
export interface PermissionSeed {
  ownerId: string;
  additionalAdmins: string[];
  roles: SeedRole[];
  myRoleIds: string[];
  channelOverwrites: Record<string, SeedOverwrite[]>;
}

/**
 * The overwrites of one channel applied to a base set: "@everyone" first, then all of the member's
 * other roles together (deny cleared before allow, so an allow wins over another role's deny),
 * then the member's own overwrite.
 */
export function applyChannelOverwrites(
  base: bigint,
  userId: string,
  roleIds: string[],
  overwrites: SeedOverwrite[],
): bigint {
  let set = base;
  const everyone = overwrites.find((o) => o.type === "role" && o.targetId === EVERYONE_ROLE_ID);
  if (everyone) set = (set & ~toSet(everyone.deny)) | toSet(everyone.allow);

  const mine = new Set(roleIds.filter((id) => id !== EVERYONE_ROLE_ID));
  let allow = 0n;
  let deny = 0n;
  for (const o of overwrites) {
    if (o.type === "role" && mine.has(o.targetId)) {
      allow |= toSet(o.allow);
      deny |= toSet(o.deny);
    }
  }
  set = (set & ~deny) | allow;

  const own = overwrites.find((o) => (o.type === "user" || o.type === "member") && o.targetId === userId);
  if (own) set = (set & ~toSet(own.deny)) | toSet(own.allow);
  return set;
}

/** A member's effective set in the server, or in one channel when `channelId` is given. */
export function computePermissions(seed: PermissionSeed, userId: string, channelId?: string | null): bigint {
  if (userId === seed.ownerId) return ALL_PERMISSIONS;
  const roleIds = seed.myRoleIds.includes(EVERYONE_ROLE_ID)
    ? seed.myRoleIds
    : [...seed.myRoleIds, EVERYONE_ROLE_ID];
  const rows = new Map(seed.roles.map((role) => [role.id, role]));
  let base = 0n;
  for (const id of roleIds) {
    const row = rows.get(id);
    if (row) base |= toSet(row.permissions);
    else if (id === EVERYONE_ROLE_ID) base |= DEFAULT_EVERYONE_PERMS;
  }
  if (seed.additionalAdmins.includes(userId) || has(base, PERMISSIONS.ADMINISTRATOR)) return ALL_PERMISSIONS;
  if (!channelId) return base;
  const overwrites = seed.channelOverwrites[channelId];
  if (!overwrites || overwrites.length === 0) return base;
  return applyChannelOverwrites(base, userId, roleIds, overwrites);
}

/** The most senior position among `roleIds` (roles that are not the default role); -1 for none. */
export function highestPosition(seed: Pick<PermissionSeed, "roles">, roleIds: string[]): number {
  const wanted = new Set(roleIds);
  let highest = -1;
  for (const role of seed.roles) {
    if (role.isDefault || role.id === EVERYONE_ROLE_ID || !wanted.has(role.id)) continue;
    highest = Math.max(highest, role.position ?? 0);
  }
  return highest;
}

/**
 * Whether `actorId` stands above `targetId` in the server's hierarchy: the owner above everyone,
 * additional admins above everyone but the owner and each other, otherwise by the most senior role.
 * Nobody outranks themselves.
 */
export function outranks(
  seed: Pick<PermissionSeed, "ownerId" | "additionalAdmins" | "roles">,
  actorId: string,
  actorRoleIds: string[],
  targetId: string,
  targetRoleIds: string[],
): boolean {
  if (actorId === targetId) return false;
  if (targetId === seed.ownerId) return false;
  if (actorId === seed.ownerId) return true;
  if (seed.additionalAdmins.includes(targetId)) return false;
  if (seed.additionalAdmins.includes(actorId)) return true;
  return highestPosition(seed, actorRoleIds) > highestPosition(seed, targetRoleIds);
}
