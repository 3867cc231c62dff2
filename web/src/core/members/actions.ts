// The member actions of the server store: the paged member list read over
// REST or the socket, the live grouped member list the back end keeps for a
// requested range, and removing, banning and unbanning members. A live-list
// request that gets no answer within 15 s turns into a retry state instead of
// an endless spinner; one made while the socket is down waits for the next
// session bundle and goes out then.
import { t } from '@lingui/core/macro';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath, withQuery } from '../api/index.ts';
import { logger } from '../logger.ts';
import { socketService } from '../realtime/index.ts';
import { isObject, normalizeServerMember, type Json, type ServerMember } from '../records/index.ts';
import { list } from '../records/index.ts';
import { clearMemberLists, currentServerId, serverStoreState } from '../serverStore/index.ts';
import { showConfirm, showError } from '../../shell/ui/index.ts';

const log = logger('MemberActions');

export const MEMBER_PAGE_SIZE = 10;

/** Sets (or, with an empty text, removes) a member's nickname in a server. */
export async function updateMemberNickname(serverId: string, userId: string, nickname: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.UPDATE_MEMBER_NICKNAME(serverId, userId), { method: 'PATCH', body: { nickname } });
}
export const MEMBER_CHUNK_SIZE = 100;
export const MEMBER_LIST_ANSWER_MS = 15_000;

interface PendingListRequest {
  serverId: string;
  rangeStart: number;
  rangeEnd: number;
  emitted: boolean;
}

let lastRequest: PendingListRequest | null = null;
let answerTimer: ReturnType<typeof setTimeout> | null = null;

function failureText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

// --- member pages ------------------------------------------------------------------------

/** One page of a server's members (10 a page); page 1 replaces the rows, later pages append. */
export async function fetchServerMembers(serverId: string, page = 1, search = ''): Promise<void> {
  if (search !== serverStoreState.memberSearch) page = 1;
  Object.assign(serverStoreState, { isLoadingMembers: true, memberSearch: search, currentPage: page });
  try {
    const url = withQuery(joinPath(API_ENDPOINTS.SERVER_MEMBERS_CACHED, serverId, 'members'), { page, limit: MEMBER_PAGE_SIZE, search });
    const answer = await apiFetch<Json>(url);
    if (!isObject(answer) || !answer.success) {
      throw new Error(isObject(answer) && typeof answer.message === 'string' && answer.message ? answer.message : 'API returned error');
    }
    const data = isObject(answer.data) ? answer.data : {};
    const rows = list(data.members).map(normalizeServerMember);
    const pagination = isObject(data.pagination) ? data.pagination : {};
    const members = page === 1 ? rows : [...serverStoreState.serverMembers, ...rows];
    Object.assign(serverStoreState, {
      serverMembers: members,
      filteredMembers: members,
      totalMembers: typeof pagination.total === 'number' ? pagination.total : members.length,
      hasMoreMembers: pagination.hasNext === true,
      membersPagination: {
        currentPage: typeof pagination.page === 'number' ? pagination.page : page,
        totalPages: pagination.totalPages,
        total: pagination.total,
        hasMore: pagination.hasNext === true,
      },
    });
  } catch (error) {
    log.error('Error fetching server members:', error);
    serverStoreState.error = failureText(error, t`Failed to fetch members`);
  } finally {
    serverStoreState.isLoadingMembers = false;
  }
}

/** The next page of the current server with the stored search, when there is more. */
export async function loadMoreMembers(): Promise<void> {
  const serverId = currentServerId();
  if (!serverId || !serverStoreState.hasMoreMembers || serverStoreState.isLoadingMembers) return;
  await fetchServerMembers(serverId, serverStoreState.currentPage + 1, serverStoreState.memberSearch);
}

export async function searchMembers(query: string): Promise<void> {
  const serverId = currentServerId();
  if (serverId) await fetchServerMembers(serverId, 1, query);
}

export async function clearMemberSearch(): Promise<void> {
  await searchMembers('');
}

export async function setMemberSearch(query: string): Promise<void> {
  const serverId = currentServerId();
  if (serverId) await fetchServerMembers(serverId, 1, query);
  else serverStoreState.memberSearch = query;
}

/** Members in batches of 100 over the socket (all, or only those online). */
export function requestServerMembersViaSocket(serverId: string, offset = 0, onlineOnly = false): void {
  serverStoreState.isLoadingMembers = true;
  socketService.emit('REQUEST_SERVER_MEMBERS', {
    serverId,
    offset,
    limit: MEMBER_CHUNK_SIZE,
    ...(onlineOnly ? { online: true } : {}),
  });
}

export function clearMembers(): void {
  Object.assign(serverStoreState, {
    serverMembers: [],
    filteredMembers: [],
    totalMembers: 0,
    onlineCount: 0,
    currentPage: 1,
    hasMoreMembers: false,
    membersPagination: null,
  });
}

// --- the live member list ------------------------------------------------------------------

function startAnswerTimer(): void {
  if (answerTimer !== null) clearTimeout(answerTimer);
  answerTimer = setTimeout(() => {
    answerTimer = null;
    if (!serverStoreState.isLoadingMemberList) return;
    serverStoreState.isLoadingMemberList = false;
    serverStoreState.memberListFailed = true;
    log.warn('Member list request went unanswered — showing retry instead of spinning');
  }, MEMBER_LIST_ANSWER_MS);
}

/** Asks for rows `rangeStart`..`rangeEnd` of the server's live member list. */
export function requestMemberList(serverId: string, rangeStart: number, rangeEnd: number): void {
  Object.assign(serverStoreState, { isLoadingMemberList: true, memberListFailed: false, memberListServerId: serverId });
  const connected = socketService.connected;
  lastRequest = { serverId, rangeStart, rangeEnd, emitted: connected };
  startAnswerTimer();
  if (connected) socketService.emit('REQUEST_MEMBER_LIST', { serverId, rangeStart, rangeEnd });
  else log.info(`Socket not connected — member list for ${serverId} deferred until the gateway is up`);
}

/** Sends a request that waited for the socket (on every session bundle), with its range subscription. */
export function flushPendingMemberListRequest(): void {
  const request = lastRequest;
  if (!request || request.emitted || !socketService.connected) return;
  request.emitted = true;
  Object.assign(serverStoreState, { isLoadingMemberList: true, memberListFailed: false });
  startAnswerTimer();
  const range = { serverId: request.serverId, rangeStart: request.rangeStart, rangeEnd: request.rangeEnd };
  socketService.emit('REQUEST_MEMBER_LIST', range);
  socketService.emit('MEMBER_LIST_SUBSCRIBE', range);
  log.info(`Replayed deferred member list request for ${request.serverId} (range=${request.rangeStart}-${request.rangeEnd})`);
}

/** The answer came: the request and its timer are done. */
export function settleMemberListRequest(): void {
  lastRequest = null;
  if (answerTimer !== null) clearTimeout(answerTimer);
  answerTimer = null;
}

export function subscribeMemberRange(serverId: string, rangeStart: number, rangeEnd: number): void {
  socketService.emit('MEMBER_LIST_SUBSCRIBE', { serverId, rangeStart, rangeEnd });
}

type MemberRows = { start: number; end: number };

/** Asks for rows `asked` and follows `followed` (inclusive ranges), recording the latter as the list's range. */
export function askMemberRows(serverId: string, asked: MemberRows, followed: MemberRows = asked): void {
  requestMemberList(serverId, asked.start, asked.end);
  subscribeMemberRange(serverId, followed.start, followed.end);
  serverStoreState.memberListRange = { ...followed };
}

export function unsubscribeMemberList(serverId: string): void {
  socketService.emit('MEMBER_LIST_UNSUBSCRIBE', { serverId });
}

export function clearMemberList(): void {
  settleMemberListRequest();
  Object.assign(serverStoreState, {
    memberListItems: [],
    memberListTotalItems: 0,
    memberListGroups: [],
    memberListRange: { start: 0, end: 0 },
    isLoadingMemberList: false,
    memberListServerId: null,
    memberListFailed: false,
  });
}

// --- moderation ------------------------------------------------------------------------------

function dropMemberRow(userId: string): void {
  const rows = serverStoreState.serverMembers.filter((member: ServerMember) => member.id !== userId);
  Object.assign(serverStoreState, { serverMembers: rows, filteredMembers: rows });
}

export async function kickMember(serverId: string, userId: string): Promise<{ success: boolean; message: string }> {
  if (!serverId || !userId) return { success: false, message: t`Missing server or member ID` };
  try {
    await apiFetch(API_ENDPOINTS.REMOVE_MEMBER, { method: 'POST', body: { server_id: serverId, user_id: userId } });
    dropMemberRow(userId);
    return { success: true, message: t`Member removed successfully` };
  } catch (error) {
    log.error('Removing the member failed:', error);
    return { success: false, message: failureText(error, t`Failed to remove member`) };
  }
}

export const kickMemberFromServer = kickMember;

/** Bans or unbans a user; a failed request is logged and thrown. */
async function moderate(url: string, serverId: string, userId: string, what: string): Promise<void> {
  try {
    await apiFetch(url, { method: 'POST', body: { server_id: serverId, user_id: userId } });
  } catch (error) {
    log.error(`${what} failed:`, error);
    throw error;
  }
}

export async function banUserFromServer(serverId: string, userId: string): Promise<{ success: boolean; message: string }> {
  if (!serverId || !userId) return { success: false, message: t`Missing server or user ID` };
  await moderate(API_ENDPOINTS.BAN_MEMBER, serverId, userId, 'Banning the user');
  dropMemberRow(userId);
  return { success: true, message: t`User banned successfully` };
}

export async function unbanUserFromServer(serverId: string, userId: string): Promise<{ success: boolean; message: string }> {
  if (!serverId || !userId) return { success: false, message: t`Missing server or user ID` };
  await moderate(API_ENDPOINTS.UNBAN_MEMBER, serverId, userId, 'Unbanning the user');
  return { success: true, message: t`User unbanned successfully` };
}

/** Asks first, then removes the member from the current server. */
export async function handleKickMember(userId: string): Promise<void> {
  const serverId = currentServerId();
  if (!serverId) return;
  const answer = await showConfirm(t`Remove Member`, t`Are you sure you want to remove this member from the server?`, t`Remove`);
  if (!answer.isConfirmed) return;
  const result = await kickMember(serverId, userId);
  if (result.success) {
    dropMemberRow(userId);
    serverStoreState.totalMembers = Math.max(0, serverStoreState.totalMembers - 1);
  } else {
    await showError(t`Remove Member Failed`, t`Failed to remove member: ${result.message}`);
  }
}

/** Forgets the live-list request (sign-out, tests). */
export function resetMemberActions(): void {
  settleMemberListRequest();
  clearMemberLists();
}

export const memberActions = {
  fetchServerMembers,
  loadMoreMembers,
  searchMembers,
  clearMemberSearch,
  setMemberSearch,
  requestServerMembersViaSocket,
  clearMembers,
  requestMemberList,
  flushPendingMemberListRequest,
  settleMemberListRequest,
  subscribeMemberRange,
  unsubscribeMemberList,
  clearMemberList,
  kickMember,
  banUserFromServer,
  unbanUserFromServer,
  kickMemberFromServer,
  handleKickMember,
};

/** Members of a server matching a text (nickname, name or username), for mention suggestions; throws on failure. */
export async function searchMembersForMention(serverId: string, query: string): Promise<Json[]> {
  const url = withQuery(joinPath(API_ENDPOINTS.SERVER_MEMBERS_CACHED, serverId, 'members'), { search: query, limit: 8, page: 1 });
  const answer = await apiFetch<{ data?: { members?: unknown } }>(url);
  return list(answer?.data?.members).filter(isObject) as Json[];
}
