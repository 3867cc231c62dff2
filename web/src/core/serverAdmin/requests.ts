// The requests of the server administration pages: member, ban and
// administrator pages, the owner's admin changes, the audit log, the automatic
// moderation's configuration and log, and the report queue with its
// resolutions. Each answers the back end's records as the pages read them;
// a failure is thrown with the back end's own message when it sent one.
import { ApiError, apiErrorMessage, apiFetch, API_ENDPOINTS, joinPath, withQuery } from '../api/index.ts';
import { isObject, type Json } from '../records/index.ts';
import { ADMIN_PAGE_SIZE } from './model.ts';

export interface MemberRow {
  id: string;
  userId: string;
  name: string;
  username: string;
  avatarUrl: string;
  isAdmin: boolean;
  isBanned: boolean;
  isOwner: boolean;
  isOnline: boolean;
  lastSeen?: string | null;
  customRoles: string[];
  error?: string;
}

export interface MemberPage {
  members: MemberRow[];
  total: number;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const list = (value: unknown) => (Array.isArray(value) ? value : []);

function memberRow(raw: Json): MemberRow {
  const id = text(raw.userId) || text(raw.id);
  return {
    id: text(raw.id) || id,
    userId: id,
    name: text(raw.name),
    username: text(raw.username),
    avatarUrl: text(raw.avatarUrl),
    isAdmin: raw.isAdmin === true,
    isBanned: raw.isBanned === true,
    isOwner: raw.isOwner === true,
    isOnline: raw.isOnline === true,
    lastSeen: typeof raw.lastSeen === 'string' ? raw.lastSeen : null,
    customRoles: list(raw.customRoles).filter((role): role is string => typeof role === 'string'),
    ...(typeof raw.error === 'string' && raw.error ? { error: raw.error } : {}),
  };
}

/** A page of members: all, "banned" or "admins". An answer without `success` fails with its `message`. */
export async function fetchMemberPage(
  serverId: string,
  options: { page: number; search?: string; userType?: 'banned' | 'admins'; limit?: number },
): Promise<MemberPage> {
  const url = withQuery(joinPath(API_ENDPOINTS.SERVER_MEMBERS_CACHED, serverId, 'members'), {
    page: options.page,
    limit: options.limit ?? ADMIN_PAGE_SIZE,
    search: options.search?.trim() || undefined,
    userType: options.userType,
  });
  const answer = await apiFetch<Json>(url);
  if (!isObject(answer) || answer.success !== true) {
    throw new Error(isObject(answer) && typeof answer.message === 'string' && answer.message ? answer.message : 'Failed to fetch server members');
  }
  const data = isObject(answer.data) ? answer.data : {};
  const members = list(data.members).filter(isObject).map(memberRow);
  const pagination = isObject(data.pagination) ? data.pagination : {};
  return { members, total: typeof pagination.total === 'number' ? pagination.total : members.length };
}

export async function makeServerAdmin(serverId: string, memberId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.MAKE_ADMIN, { method: 'POST', body: { server_id: serverId, member_id: memberId } });
}

export async function removeServerAdmin(serverId: string, adminId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.REMOVE_ADMIN, { method: 'POST', body: { server_id: serverId, admin_id: adminId } });
}

export async function kickServerMember(serverId: string, memberId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.REMOVE_MEMBER, { method: 'POST', body: { server_id: serverId, member_id: memberId } });
}

export async function banServerMember(serverId: string, memberId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.BAN_MEMBER, { method: 'POST', body: { server_id: serverId, member_id: memberId } });
}

export async function unbanServerMember(serverId: string, memberId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.UNBAN_MEMBER, { method: 'POST', body: { server_id: serverId, member_id: memberId } });
}

// --- audit log ---------------------------------------------------------------------------------

export interface AuditEntry {
  log_id: string;
  action: string;
  actor_id: string | null;
  actor_name: string;
  actor_username: string;
  actor_avatar: string;
  target_type: string;
  target_name: string;
  resolved: { target_user_name?: string; channel_name?: string };
  timestamp: string | null;
  reason: string;
  changes: unknown[];
  details: unknown;
}

export interface AuditPage {
  entries: AuditEntry[];
  total: number;
  pages: number;
}

function auditEntry(raw: Json): AuditEntry {
  return {
    log_id: text(raw.log_id) || text(raw.id),
    action: text(raw.action) || 'unknown',
    actor_id: text(raw.actor_id) || null,
    actor_name: text(raw.actor_name),
    actor_username: text(raw.actor_username),
    actor_avatar: text(raw.actor_avatar),
    target_type: text(raw.target_type),
    target_name: text(raw.target_name),
    resolved: isObject(raw.resolved) ? { target_user_name: text(raw.resolved.target_user_name), channel_name: text(raw.resolved.channel_name) } : {},
    timestamp: text(raw.timestamp) || null,
    reason: text(raw.reason),
    changes: list(raw.changes),
    details: raw.details ?? null,
  };
}

export async function fetchAuditLog(serverId: string, options: { page: number; search?: string; action?: string }): Promise<AuditPage> {
  const url = withQuery(API_ENDPOINTS.AUDIT_LOG(serverId), {
    limit: ADMIN_PAGE_SIZE,
    page: options.page,
    search: options.search?.trim() || undefined,
    action: options.action || undefined,
  });
  const answer = (await apiFetch<Json>(url)) ?? {};
  const rows = [answer.logs, answer.entries, answer.audit_log, answer.data].find(Array.isArray) ?? [];
  const entries = (rows as unknown[]).filter(isObject).map(auditEntry);
  return {
    entries,
    total: typeof answer.total === 'number' ? answer.total : entries.length,
    pages: typeof answer.pages === 'number' ? answer.pages : 1,
  };
}

// --- automod -----------------------------------------------------------------------------------

export interface AutomodConfig {
  enabled: boolean;
  blocked_words: string[];
  spam_detection_enabled: boolean;
  url_filter_enabled: boolean;
  exempt_roles: string[];
  exempt_channels: string[];
  action: 'block' | 'log';
  log_channel_id: string;
}

export const AUTOMOD_DEFAULTS: AutomodConfig = {
  enabled: false,
  blocked_words: [],
  spam_detection_enabled: false,
  url_filter_enabled: false,
  exempt_roles: [],
  exempt_channels: [],
  action: 'block',
  log_channel_id: '',
};

const ids = (value: unknown) => list(value).filter((id): id is string => typeof id === 'string');

export async function fetchAutomodConfig(serverId: string): Promise<AutomodConfig> {
  const answer = (await apiFetch<Json>(API_ENDPOINTS.AUTOMOD_CONFIG(serverId))) ?? {};
  const raw = isObject(answer.config) ? answer.config : answer;
  return {
    ...AUTOMOD_DEFAULTS,
    ...raw,
    enabled: raw.enabled === true,
    blocked_words: ids(raw.blocked_words),
    spam_detection_enabled: raw.spam_detection_enabled === true,
    url_filter_enabled: raw.url_filter_enabled === true,
    exempt_roles: ids(raw.exempt_roles),
    exempt_channels: ids(raw.exempt_channels),
    action: raw.action === 'log' ? 'log' : 'block',
    log_channel_id: text(raw.log_channel_id),
  };
}

export async function saveAutomodConfig(serverId: string, config: AutomodConfig): Promise<void> {
  await apiFetch(API_ENDPOINTS.AUTOMOD_CONFIG(serverId), { method: 'PUT', body: { ...config } });
}

export interface AutomodLogEntry {
  log_id: string;
  user_id: string;
  channel_id: string;
  action: string;
  reason: string;
  matched: string;
  timestamp: string | null;
  message_preview: string;
}

export async function fetchAutomodLogs(serverId: string, page: number): Promise<{ logs: AutomodLogEntry[]; total: number }> {
  const answer = (await apiFetch<Json>(withQuery(API_ENDPOINTS.AUTOMOD_LOGS(serverId), { limit: ADMIN_PAGE_SIZE, page }))) ?? {};
  const logs = list(answer.logs)
    .filter(isObject)
    .map((raw) => ({
      log_id: text(raw.log_id),
      user_id: text(raw.user_id),
      channel_id: text(raw.channel_id),
      action: text(raw.action),
      reason: text(raw.reason),
      matched: text(raw.matched),
      timestamp: text(raw.timestamp) || null,
      message_preview: text(raw.message_preview),
    }));
  const total = typeof answer.total === 'number' ? answer.total : typeof answer.count === 'number' ? answer.count : logs.length;
  return { logs, total };
}

export async function fetchServerRoleList(serverId: string): Promise<{ id: string; name: string; color: string }[]> {
  const answer = (await apiFetch<Json>(joinPath(API_ENDPOINTS.SERVER_ROLES, serverId, 'roles'))) ?? {};
  return list(answer.roles)
    .filter(isObject)
    .map((raw) => ({ id: text(raw.id) || text(raw._id) || text(raw.$id), name: text(raw.name), color: text(raw.color) }))
    .filter((role) => role.id);
}

// --- reports -----------------------------------------------------------------------------------

export type ReportAction = 'dismiss' | 'warn' | 'delete_message' | 'kick' | 'ban';

export interface Report {
  report_id: string;
  report_type: 'user' | 'message';
  status: 'pending' | 'resolved';
  reason: string;
  description: string;
  reporter_id: string;
  target_user_id: string;
  target_channel_id: string;
  target_message_id: string;
  message_snapshot: unknown;
  timestamp: string | null;
  resolved_by: string;
  resolved_at: string | null;
  resolution_action: string;
  resolution_note: string;
}

function report(raw: Json): Report {
  return {
    report_id: text(raw.report_id) || text(raw.id),
    report_type: raw.report_type === 'message' ? 'message' : 'user',
    status: raw.status === 'resolved' ? 'resolved' : 'pending',
    reason: text(raw.reason) || 'other',
    description: text(raw.description),
    reporter_id: text(raw.reporter_id),
    target_user_id: text(raw.target_user_id),
    target_channel_id: text(raw.target_channel_id),
    target_message_id: text(raw.target_message_id),
    message_snapshot: raw.message_snapshot ?? null,
    timestamp: text(raw.timestamp) || null,
    resolved_by: text(raw.resolved_by),
    resolved_at: text(raw.resolved_at) || null,
    resolution_action: text(raw.resolution_action),
    resolution_note: text(raw.resolution_note),
  };
}

export const REPORTS_PAGE_SIZE = 20;

export async function fetchReports(
  serverId: string,
  options: { page: number; status: 'all' | 'pending' | 'resolved'; type: 'all' | 'user' | 'message' },
): Promise<{ reports: Report[]; total: number }> {
  const url = withQuery(API_ENDPOINTS.REPORTS_LIST(serverId), {
    limit: REPORTS_PAGE_SIZE,
    page: options.page,
    status: options.status === 'all' ? undefined : options.status,
    type: options.type === 'all' ? undefined : options.type,
  });
  const answer = (await apiFetch<Json>(url)) ?? {};
  const rows = [answer.reports, answer.data].find(Array.isArray) ?? [];
  const reports = (rows as unknown[]).filter(isObject).map(report);
  const total = typeof answer.total === 'number' ? answer.total : typeof answer.count === 'number' ? answer.count : reports.length;
  return { reports, total };
}

export async function resolveReport(serverId: string, reportId: string, action: ReportAction, note: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.REPORTS_RESOLVE(serverId, reportId), { method: 'POST', body: { action, resolution_note: note } });
}

/** The reported message as it is now; throws when it cannot be read (deleted, no access). */
export async function fetchReportedMessage(channelId: string, messageId: string): Promise<Json> {
  const answer = (await apiFetch<Json>(joinPath(API_ENDPOINTS.CHANNEL_MESSAGES_CACHED, channelId, messageId))) ?? {};
  return isObject(answer.message) ? answer.message : answer;
}

/** A thrown failure's message, else the fallback. */
export function failureMessage(error: unknown, fallback: string): string {
  if (error instanceof ApiError) return apiErrorMessage(error, fallback);
  return error instanceof Error && error.message.trim() ? error.message : fallback;
}
