// Who is told about a change to a server, and with what. Server-wide events go to the members;
// channel events only to those who may view the channel. A change that moves what members may view
// (roles, overwrites, a channel turned private) is followed by the channel appearing or vanishing
// for exactly the members whose view changed, so no client keeps a channel it may no longer see.
import type { AppContext } from "../context.js";
import type { Database } from "../db/database.js";
import { setToWire, toSet, type PermissionSeed } from "./permissions.js";
import { channelRecord, seedOverwriteRecord } from "./records.js";
import {
  channelOverwriteRows,
  findChannel,
  findServer,
  loadPermissionData,
  memberIds,
  seedFor,
  serverChannels,
  viewableChannels,
  type ServerPermissionData,
} from "./servers.js";

type Payload = Record<string, unknown>;

const withNonce = (payload: Payload, nonce: string | undefined): Payload =>
  nonce === undefined ? payload : { ...payload, nonce };

export function publishToMembers(ctx: AppContext, serverId: string, event: string, payload: Payload, nonce?: string): void {
  ctx.events.publish(memberIds(ctx.db, serverId), event, withNonce(payload, nonce));
}

/** The server's channels and, per member, those they may view: taken before a change, compared after. */
export interface ViewSnapshot {
  channels: Set<string>;
  viewers: Map<string, Set<string>>;
}

export function snapshotViewers(db: Database, serverId: string): ViewSnapshot {
  const server = findServer(db, serverId);
  if (!server) return { channels: new Set(), viewers: new Map() };
  return {
    channels: new Set(serverChannels(db, serverId).map((channel) => channel.id)),
    viewers: viewableChannels(db, loadPermissionData(db, server)),
  };
}

export function viewersOf(snapshot: ViewSnapshot, channelId: string): string[] {
  return [...snapshot.viewers].filter(([, channels]) => channels.has(channelId)).map(([userId]) => userId);
}

/** A channel as its create event carries it, with the overwrites the client's seed needs. */
export function channelEventPayload(db: Database, channelId: string): Payload | null {
  const channel = findChannel(db, channelId);
  if (!channel) return null;
  return {
    ...channelRecord(channel),
    permission_overrides: channelOverwriteRows(db, channelId).map(seedOverwriteRecord),
  };
}

/**
 * Compares what members may view now with `before` and sends CHANNEL_CREATE to those who gained a
 * channel and CHANNEL_DELETE to those who lost one. Channels created or deleted by the change itself
 * are the caller's to announce; members who joined or left meanwhile are skipped.
 */
export function publishViewChanges(ctx: AppContext, serverId: string, before: ViewSnapshot): void {
  const after = snapshotViewers(ctx.db, serverId);
  const gained = new Map<string, string[]>();
  const lost = new Map<string, string[]>();
  const add = (map: Map<string, string[]>, channelId: string, userId: string) => {
    const list = map.get(channelId);
    if (list) list.push(userId);
    else map.set(channelId, [userId]);
  };
  for (const [userId, now] of after.viewers) {
    const previous = before.viewers.get(userId);
    if (!previous) continue;
    for (const id of now) if (!previous.has(id) && before.channels.has(id)) add(gained, id, userId);
    for (const id of previous) if (!now.has(id) && after.channels.has(id)) add(lost, id, userId);
  }
  for (const [channelId, userIds] of gained) {
    const payload = channelEventPayload(ctx.db, channelId);
    if (payload) ctx.events.publish(userIds, "CHANNEL_CREATE", payload);
  }
  for (const [channelId, userIds] of lost) {
    ctx.events.publish(userIds, "CHANNEL_DELETE", { id: channelId, channelId, serverId });
  }
}

/** A seed with its sets as numbers, limited to the overwrites of channels the member may view. */
export function wireSeed(seed: PermissionSeed, visible: Set<string>) {
  return {
    ownerId: seed.ownerId,
    additionalAdmins: seed.additionalAdmins,
    roles: seed.roles.map((role) => ({ ...role, permissions: setToWire(toSet(role.permissions)) })),
    myRoleIds: seed.myRoleIds,
    channelOverwrites: Object.fromEntries(
      Object.entries(seed.channelOverwrites)
        .filter(([channelId]) => visible.has(channelId))
        .map(([channelId, list]) => [
          channelId,
          list.map((o) => ({ ...o, allow: setToWire(toSet(o.allow)), deny: setToWire(toSet(o.deny)) })),
        ]),
    ),
  };
}

export interface PermissionUpdate {
  type: string;
  reason: string;
  /** Send the whole seed (roles, owner, admins and the overwrites each member may see). */
  seed?: boolean;
  /** Send these channels' overwrites (each member only those of channels they may view). */
  channelIds?: string[];
  affectedUserId?: string;
}

/**
 * "PERMISSION_UPDATE" to every member, each with their own role ids, so every client recomputes its
 * permissions from the same data the back end uses.
 */
export function publishPermissionUpdate(ctx: AppContext, serverId: string, update: PermissionUpdate): void {
  const server = findServer(ctx.db, serverId);
  if (!server) return;
  const data: ServerPermissionData = loadPermissionData(ctx.db, server);
  const visible = viewableChannels(ctx.db, data);
  for (const userId of data.memberRoles.keys()) {
    const seed = seedFor(data, userId);
    const mine = visible.get(userId) ?? new Set<string>();
    const payload: Payload = { serverId, type: update.type, reason: update.reason, myRoleIds: seed.myRoleIds };
    if (update.seed) payload.seed = wireSeed(seed, mine);
    if (update.channelIds) {
      const channels = update.channelIds.filter((id) => mine.has(id));
      if (channels.length === 0 && !update.seed && update.affectedUserId === undefined) continue;
      payload.channelOverwrites = wireSeed({ ...seed, channelOverwrites: pick(seed.channelOverwrites, channels) }, mine).channelOverwrites;
      // A channel whose overwrites were all removed must still reach the client, as an empty list.
      for (const id of channels) (payload.channelOverwrites as Payload)[id] ??= [];
    }
    if (update.affectedUserId !== undefined) {
      payload.affectedUserId = update.affectedUserId;
      payload.affectedUserRoleIds = data.memberRoles.get(update.affectedUserId) ?? [];
    }
    ctx.events.publish([userId], "PERMISSION_UPDATE", payload);
  }
}

function pick<T>(record: Record<string, T>, keys: string[]): Record<string, T> {
  return Object.fromEntries(keys.filter((key) => key in record).map((key) => [key, record[key]!]));
}
