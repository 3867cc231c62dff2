// Channels and categories of a server.
import { bool, isObject, nonEmptyText, num, type Json } from './common.ts';

export type ChannelType = 'text' | 'announcement' | 'voice' | 'video' | 'threads' | 'tasks' | 'calendar' | 'game';

/** The category id of channels whose category was deleted. */
export const UNCATEGORIZED = 'uncategorized';

export interface Channel {
  id: string;
  serverId: string;
  categoryId?: string | null;
  name: string;
  description?: string;
  topic?: string;
  type: ChannelType | string;
  position?: number;
  isLocked?: boolean;
  isNsfw?: boolean;
  termsRequired?: boolean;
  termsText?: string;
  slowModeSeconds?: number;
  userLimit?: number;
  bitrate?: number;
  isPrivate?: boolean;
  allowedUsers?: string[];
  createdAt?: string;
  updatedAt?: string;
  /** Client only: when someone last moved into or out of this voice channel (ms). */
  _lastUpdate?: number;
  [field: string]: unknown;
}

export interface Category {
  id: string;
  serverId?: string;
  name: string;
  emoji?: string | null;
  color?: string | null;
  position?: number;
  isCollapsed?: boolean;
  createdAt?: string;
  /** Client only. */
  channels?: Channel[];
  /** The creation nonce of a category this client created (also its temporary id). */
  nonce?: string;
  [field: string]: unknown;
}

/**
 * A channel of the session bundle or of "SERVER_READY": the snake-case aliases
 * win over the camel-case fields, the flags and numbers get their defaults,
 * and the fields this client does not know are kept.
 */
export function normalizeChannel(raw: unknown, entryServerId = ''): Channel {
  const source: Json = isObject(raw) ? raw : {};
  const { channel_id: channelId, server_id: serverId, category_id: categoryId, ...rest } = source;
  const id = typeof channelId === 'string' ? channelId : typeof rest.id === 'string' ? rest.id : '';
  const category = categoryId !== undefined ? categoryId : rest.categoryId;
  return {
    ...rest,
    id,
    serverId: nonEmptyText(serverId) ?? nonEmptyText(rest.serverId) ?? entryServerId,
    categoryId: (category as string | null | undefined) ?? null,
    name: typeof rest.name === 'string' ? rest.name : '',
    type: typeof rest.type === 'string' ? rest.type : 'text',
    isLocked: bool(rest.isLocked),
    isNsfw: bool(rest.isNsfw),
    termsRequired: bool(rest.termsRequired),
    termsText: typeof rest.termsText === 'string' ? rest.termsText : '',
    slowModeSeconds: num(rest.slowModeSeconds),
    userLimit: num(rest.userLimit),
  };
}

/** Categories sorted by position, a missing position counting as 0 (the sort is stable). */
export function sortByPosition<T extends { position?: number | null }>(items: readonly T[]): T[] {
  return [...items].sort((a, b) => (a.position ?? 0) - (b.position ?? 0));
}
