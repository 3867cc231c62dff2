// What the bot consent dialog offers: the permissions the bot asks for, in the
// permission table's order, or (when it asks for nothing) a default list with
// nothing ticked; and which of them let it manage the server or its members.
import { PERMISSIONS, type PermissionName } from '../permissions/index.ts';

export const ELEVATED_PERMISSIONS: readonly PermissionName[] = [
  'ADMINISTRATOR',
  'MANAGE_SERVER',
  'MANAGE_ROLES',
  'MANAGE_CHANNELS',
  'MANAGE_MESSAGES',
  'KICK_MEMBERS',
  'BAN_MEMBERS',
];

export const DEFAULT_CONSENT_PERMISSIONS: readonly PermissionName[] = [
  'VIEW_CHANNELS',
  'SEND_MESSAGES',
  'READ_MESSAGE_HISTORY',
  'EMBED_LINKS',
  'ADD_REACTIONS',
  'MANAGE_CHANNELS',
  'MANAGE_ROLES',
  'KICK_MEMBERS',
  'BAN_MEMBERS',
];

const ELEVATED_BITS = new Set(ELEVATED_PERMISSIONS.map((name) => PERMISSIONS[name]));

export const isElevated = (bit: number) => ELEVATED_BITS.has(bit);

const has = (set: number, bit: number) => (BigInt(set) & BigInt(bit)) !== 0n;

export interface ConsentList {
  /** Permission values offered, in order. */
  offered: number[];
  /** Ticked at first. */
  initial: number[];
  /** True when the bot asked for nothing and the default list is offered. */
  isDefault: boolean;
}

export function consentList(requested: number | null | undefined): ConsentList {
  const set = typeof requested === 'number' && Number.isSafeInteger(requested) && requested > 0 ? requested : 0;
  const asked = (Object.values(PERMISSIONS) as number[]).filter((bit) => has(set, bit));
  if (asked.length > 0) return { offered: asked, initial: asked, isDefault: false };
  return { offered: DEFAULT_CONSENT_PERMISSIONS.map((name) => PERMISSIONS[name]), initial: [], isDefault: true };
}

/** The permission set of the ticked permissions (0 for none). */
export const unionOf = (bits: Iterable<number>) => Number([...bits].reduce((set, bit) => set | BigInt(bit), 0n));

export const elevatedCount = (bits: Iterable<number>) => [...bits].filter(isElevated).length;
