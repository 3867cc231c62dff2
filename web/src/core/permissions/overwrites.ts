// The overwrite lists of one channel or category as the permission editor
// edits them: loading (telling a failed load apart from an empty list),
// saving a category's list, syncing a channel with its category, the member
// search of the editor, and the tri-state change of one bit. Bit sets are
// changed with BigInt and stored back as numbers (every bit is below 2^48,
// so the numbers are exact).
import { apiErrorMessage, apiFetch, API_ENDPOINTS, joinPath, withQuery } from '../api/index.ts';
import { logger } from '../logger.ts';
import type { PermissionOverwriteBody, PermissionSet } from '../records/index.ts';
import { toBits } from './model.ts';

const log = logger('ChannelPermissions');

export type BitState = 'allow' | 'neutral' | 'deny';
export type OverwriteTargetType = 'role' | 'user';

export interface OverwriteEntry {
  target_id: string;
  target_type: OverwriteTargetType;
  allow: number;
  deny: number;
}

export type LoadResult<T> = ({ success: true } & T) | { success: false; error: string };

const num = (bits: bigint) => Number(bits);

function entries(list: unknown): OverwriteEntry[] {
  if (!Array.isArray(list)) return [];
  return list.map((item: PermissionOverwriteBody) => ({
    target_id: String(item.target_id),
    target_type: item.target_type === 'role' ? 'role' : 'user',
    allow: num(toBits(item.allow)),
    deny: num(toBits(item.deny)),
  }));
}

/** The state of `bit` for one entry: all of its bits allowed, else all denied, else inherited. */
export function bitState(entry: Pick<OverwriteEntry, 'allow' | 'deny'> | undefined, bit: PermissionSet): BitState {
  if (!entry) return 'neutral';
  const b = toBits(bit);
  if (b !== 0n && (toBits(entry.allow) & b) === b) return 'allow';
  if (b !== 0n && (toBits(entry.deny) & b) === b) return 'deny';
  return 'neutral';
}

/** The list with one bit of one target set to a state; an entry that becomes empty stays in the list. */
export function setOverwriteBit(list: readonly OverwriteEntry[], targetId: string, targetType: OverwriteTargetType, bit: PermissionSet, state: BitState): OverwriteEntry[] {
  const b = toBits(bit);
  const index = list.findIndex((item) => item.target_id === targetId && item.target_type === targetType);
  if (index === -1) {
    return [...list, { target_id: targetId, target_type: targetType, allow: state === 'allow' ? num(b) : 0, deny: state === 'deny' ? num(b) : 0 }];
  }
  const old = list[index];
  let allow = toBits(old.allow);
  let deny = toBits(old.deny);
  if (state === 'allow') {
    allow |= b;
    deny &= ~b;
  } else if (state === 'deny') {
    deny |= b;
    allow &= ~b;
  } else {
    allow &= ~b;
    deny &= ~b;
  }
  return list.map((item, i) => (i === index ? { ...old, allow: num(allow), deny: num(deny) } : item));
}

const channelUrl = (channelId: string, ...rest: string[]) => joinPath(API_ENDPOINTS.CHANNEL_PERMISSIONS, channelId, 'permissions', ...rest);
const categoryUrl = (serverId: string, categoryId: string) => joinPath(API_ENDPOINTS.SERVER_CATEGORIES(serverId), categoryId, 'permissions');

function failure(label: string, error: unknown): { success: false; error: string } {
  log.error(label, error);
  return { success: false, error: apiErrorMessage(error, error instanceof Error ? error.message : String(error)) };
}

export interface ChannelOverwrites {
  overrides: OverwriteEntry[];
  categoryId: string | null;
  categoryName: string;
  synced: boolean;
}

export async function loadChannelOverwrites(channelId: string): Promise<LoadResult<ChannelOverwrites>> {
  try {
    const answer = await apiFetch<{ permission_overrides?: unknown; category_id?: string | null; category_name?: string; synced?: boolean }>(channelUrl(channelId));
    return {
      success: true,
      overrides: entries(answer?.permission_overrides),
      categoryId: answer?.category_id ?? null,
      categoryName: answer?.category_name ?? '',
      synced: answer?.synced === true,
    };
  } catch (error) {
    return failure('Error loading permissions:', error);
  }
}

export async function loadCategoryOverwrites(serverId: string, categoryId: string): Promise<LoadResult<{ overrides: OverwriteEntry[] }>> {
  try {
    const answer = await apiFetch<{ permission_overrides?: unknown }>(categoryUrl(serverId, categoryId));
    return { success: true, overrides: entries(answer?.permission_overrides) };
  } catch (error) {
    return failure('Error loading permissions:', error);
  }
}

export async function saveCategoryOverwrites(serverId: string, categoryId: string, overrides: OverwriteEntry[]): Promise<LoadResult<object>> {
  try {
    await apiFetch(categoryUrl(serverId, categoryId), { method: 'PUT', body: { permission_overrides: overrides } });
    return { success: true };
  } catch (error) {
    return failure('Error updating channel permissions:', error);
  }
}

export async function syncChannelWithCategory(channelId: string): Promise<LoadResult<object>> {
  try {
    await apiFetch(channelUrl(channelId, 'sync'), { method: 'POST' });
    return { success: true };
  } catch (error) {
    return failure('Error syncing permissions:', error);
  }
}

export interface MemberCandidate {
  id: string;
  userId?: string;
  name?: string;
  username?: string;
  avatarUrl?: string | null;
  isOwner?: boolean;
  isAdmin?: boolean;
  customRoles?: string[];
}

/** A page of the server's members (20 a page) for pickers, with the end marker. */
export async function searchServerMembers(
  serverId: string,
  search: string,
  page = 1,
): Promise<LoadResult<{ members: MemberCandidate[]; total: number; hasNext: boolean }>> {
  try {
    const url = withQuery(joinPath(API_ENDPOINTS.SERVER_MEMBERS_CACHED, serverId, 'members'), { page, limit: 20, search });
    const answer = await apiFetch<{ success?: boolean; message?: string; data?: { members?: MemberCandidate[]; pagination?: { total?: number; hasNext?: boolean } } }>(url);
    if (!answer?.success) throw new Error(answer?.message || 'API error');
    const members = (answer.data?.members ?? []).map((member) => ({ ...member, customRoles: Array.isArray(member.customRoles) ? member.customRoles : [] }));
    return { success: true, members, total: answer.data?.pagination?.total ?? members.length, hasNext: answer.data?.pagination?.hasNext === true };
  } catch (error) {
    return failure('Error searching members:', error);
  }
}
