// Moderation of one member from their profile card: the time-out, the server
// nickname, the member's own server avatar, and the platform report of a
// user and the reports to a server's moderators. Each request answers the back end's refusal as an error whose
// message is the back end's own text when it sent one.
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { isObject, type Json } from '../records/index.ts';

/** The largest server avatar accepted. */
export const MEMBER_AVATAR_MAX_BYTES = 5 * 1024 * 1024;

/** The longest nickname and time-out reason accepted. */
export const NICKNAME_MAX_LENGTH = 32;
export const TIMEOUT_REASON_MAX_LENGTH = 512;
export const REPORT_DESCRIPTION_MAX_LENGTH = 500;

/** The time-out lengths offered, in seconds; 10 minutes is the default. */
export const TIMEOUT_LENGTHS = [60, 300, 600, 3600, 86_400, 604_800] as const;
export const DEFAULT_TIMEOUT_SECONDS = 600;

export const PLATFORM_REPORT_CATEGORIES = [
  'harassment',
  'spam',
  'inappropriate_profile',
  'underage',
  'impersonation',
  'threats',
  'nsfw_abuse',
  'other',
] as const;
export type PlatformReportCategory = (typeof PLATFORM_REPORT_CATEGORIES)[number];

function untilOf(answer: unknown): string | null {
  return isObject(answer) && typeof answer.timeoutUntil === 'string' && answer.timeoutUntil ? answer.timeoutUntil : null;
}

/** When the member's running time-out ends, or null. */
export async function getMemberTimeout(serverId: string, userId: string): Promise<string | null> {
  return untilOf(await apiFetch<Json>(API_ENDPOINTS.MEMBER_TIMEOUT(serverId, userId)));
}

/** Times the member out; answers when it ends. */
export async function timeOutMember(serverId: string, userId: string, durationSeconds: number, reason: string): Promise<string | null> {
  const answer = await apiFetch<Json>(API_ENDPOINTS.MEMBER_TIMEOUT(serverId, userId), { method: 'PUT', body: { durationSeconds, reason } });
  return untilOf(answer);
}

/** Lifts the member's time-out. */
export async function removeMemberTimeout(serverId: string, userId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.MEMBER_TIMEOUT(serverId, userId), { method: 'DELETE' });
}

/** Moves a member who sits in one voice channel of the server to another. */
export async function moveVoiceMember(serverId: string, userId: string, fromChannelId: string, toChannelId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.MOVE_MEMBER, {
    method: 'POST',
    body: { server_id: serverId, user_id: userId, from_channel_id: fromChannelId, to_channel_id: toChannelId },
  });
}

/** Uploads the caller's own server avatar; a file over 5 MiB is refused before any request. */
export async function uploadMemberAvatar(serverId: string, file: File): Promise<string> {
  if (file.size > MEMBER_AVATAR_MAX_BYTES) throw new RangeError('too_large');
  const form = new FormData();
  form.append('file', file);
  const answer = await apiFetch<Json>(API_ENDPOINTS.UPLOAD_MEMBER_AVATAR(serverId), { method: 'POST', body: form });
  if (!isObject(answer) || typeof answer.url !== 'string') throw new Error('No address in the answer');
  return answer.url;
}

/** Removes the caller's own server avatar. */
export async function clearMemberAvatar(serverId: string, userId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.CLEAR_MEMBER_AVATAR(serverId, userId), { method: 'DELETE' });
}

/** What one calls a friend (only the caller sees it); empty goes back to their username. */
export async function updateFriendNickname(userId: string, nickname: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.UPDATE_FRIEND_NICKNAME(userId), { method: 'PATCH', body: { nickname } });
}

/** Reports a user to the platform's safety team. */
export async function reportUser(targetUserId: string, category: PlatformReportCategory, description: string): Promise<{ success: boolean; message?: string }> {
  const answer = await apiFetch<Json>(API_ENDPOINTS.PLATFORM_REPORT_USER, { method: 'POST', body: { targetUserId, category, description } });
  return {
    success: isObject(answer) && answer.success === true,
    message: isObject(answer) && typeof answer.message === 'string' ? answer.message : undefined,
  };
}

/** Reasons a member can give when reporting to a server's moderators. */
export const SERVER_REPORT_REASONS = ['spam', 'harassment', 'inappropriate', 'other'] as const;
export type ServerReportReason = (typeof SERVER_REPORT_REASONS)[number];
export const SERVER_REPORT_DESCRIPTION_MAX_LENGTH = 1000;

export type ServerReport =
  | { type: 'user'; reason: ServerReportReason; description: string; targetUserId: string }
  | { type: 'message'; reason: ServerReportReason; description: string; messageId: string; channelId: string };

/** Reports a member or a message to the server's moderators. */
export async function reportToServer(serverId: string, report: ServerReport): Promise<void> {
  const answer =
    report.type === 'user'
      ? await apiFetch<Json>(API_ENDPOINTS.REPORTS_USER(serverId), {
          method: 'POST',
          body: { reason: report.reason, description: report.description, target_user_id: report.targetUserId },
        })
      : await apiFetch<Json>(API_ENDPOINTS.REPORTS_MESSAGE(serverId), {
          method: 'POST',
          body: { reason: report.reason, description: report.description, message_id: report.messageId, channel_id: report.channelId },
        });
  if (isObject(answer) && answer.success === false) throw new Error(typeof answer.message === 'string' ? answer.message : '');
}
