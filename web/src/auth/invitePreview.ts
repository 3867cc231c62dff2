// The invite look-up's answer as the invite page reads it.
import { isObject, type Json } from '../core/records/index.ts';

export interface InvitePreview {
  id: string;
  name: string;
  description: string;
  icon: string | null;
  memberCount: number;
  /** Null when the back end did not say. */
  onlineCount: number | null;
  isPublic: boolean;
  isBanned: boolean;
  isMember: boolean;
  isExpired: boolean;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function count(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** The lookup's server, or null when the answer carries none. */
export function readInvitePreview(answer: unknown): InvitePreview | null {
  const server = isObject(answer) && isObject(answer.server) ? (answer.server as Json) : null;
  if (!server) return null;
  return {
    id: text(server.server_id) || text(server.id),
    name: text(server.name),
    description: text(server.description),
    icon: text(server.icon) || text(server.iconUrl) || null,
    memberCount: count(server.member_count) ?? count(server.memberCount) ?? 0,
    onlineCount: count(server.online_count) ?? count(server.onlineCount),
    isPublic: server.type === 'public',
    isBanned: server.is_banned === true,
    isMember: server.is_member === true,
    isExpired: server.is_expired === true,
  };
}
