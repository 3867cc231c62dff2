// The rail's order: the saved server order and the pinned servers per user
// in local storage, which servers stand on the rail and which in the drawer,
// moves by drag and drop, and the pinning of servers that appear.
import { logger } from '../../core/logger.ts';

const log = logger('ServerList');

export const RAIL_WITHOUT_PINS = 4;

export const orderKey = (userId: string) => `serverOrder_${userId}`;
export const pinnedKey = (userId: string) => `pinnedServers_${userId}`;

export function readIdList(key: string): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(key) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

export function writeIdList(key: string, ids: readonly string[], failure: string): void {
  try {
    localStorage.setItem(key, JSON.stringify(ids));
  } catch (error) {
    log.error(failure, error);
  }
}

/** The servers in the saved order, then those the order does not name, in store order. */
export function orderedServers<T extends { id: string }>(servers: readonly T[], order: readonly string[]): T[] {
  if (order.length === 0) return [...servers];
  const byId = new Map(servers.map((server) => [server.id, server]));
  const named = order.map((id) => byId.get(id)).filter((server): server is T => !!server);
  const seen = new Set(named.map((server) => server.id));
  return [...named, ...servers.filter((server) => !seen.has(server.id))];
}

/** Rail and drawer: the pinned servers when any are pinned, else the first four. */
export function splitRail<T extends { id: string }>(ordered: readonly T[], pinned: readonly string[]): { rail: T[]; drawer: T[] } {
  if (pinned.length === 0) return { rail: ordered.slice(0, RAIL_WITHOUT_PINS), drawer: ordered.slice(RAIL_WITHOUT_PINS) };
  const byId = new Map(ordered.map((server) => [server.id, server]));
  const rail = pinned.map((id) => byId.get(id)).filter((server): server is T => !!server);
  const onRail = new Set(rail.map((server) => server.id));
  return { rail, drawer: ordered.filter((server) => !onRail.has(server.id)) };
}

/** The rail after dragging the icon at `from` to the slot `slot` (slots lie before each icon and after the last). */
export function moveOnRail(rail: readonly string[], from: number, slot: number): string[] {
  const target = slot > from ? slot - 1 : slot;
  if (target === from) return [...rail];
  const next = [...rail];
  const [moved] = next.splice(from, 1);
  next.splice(target, 0, moved);
  return next;
}

export const pinFront = (pinned: readonly string[], id: string): string[] => (pinned.includes(id) ? [...pinned] : [id, ...pinned]);
export const unpin = (pinned: readonly string[], id: string): string[] => pinned.filter((item) => item !== id);

/** A drawer server dropped on the rail at `slot`. */
export function pinAt(pinned: readonly string[], id: string, slot: number): string[] {
  const rest = pinned.filter((item) => item !== id);
  rest.splice(Math.max(0, Math.min(slot, rest.length)), 0, id);
  return rest;
}

/**
 * Pins servers that appeared since the list was last seen, in front. When
 * nothing was pinned, the servers known before are pinned after them, so the
 * rail keeps what it showed.
 */
export function autoPin(pinned: readonly string[], known: ReadonlySet<string>, current: readonly string[], orderedKnown: readonly string[]): string[] {
  const fresh = current.filter((id) => !known.has(id) && !pinned.includes(id));
  if (fresh.length === 0) return [...pinned];
  if (pinned.length === 0) return [...fresh, ...orderedKnown.filter((id) => !fresh.includes(id))];
  return [...fresh, ...pinned];
}

/** The badge of a count: "99+" above 99 (or the given ceiling), nothing at 0. */
export function countText(count: number, ceiling = 99): string | null {
  if (count <= 0) return null;
  return count > ceiling ? `${ceiling}+` : String(count);
}

/** The code of an invite: the letters and digits after "/invite/" in a link, else the trimmed input. */
export function inviteCodeOf(input: string): string {
  const trimmed = input.trim();
  const match = /\/invite\/([A-Za-z0-9]+)/.exec(trimmed);
  return match ? match[1] : trimmed;
}
