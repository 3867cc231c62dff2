// Threads started from channel messages: the request, and the thread link written into the
// message in the channel's buffer.
import { API_ENDPOINTS, apiFetch, joinPath } from '../api/index.ts';
import { updateRealtimeMessage } from '../messages/index.ts';

type Json = Record<string, unknown>;

export interface CreatedThread {
  postId: string;
  title: string;
  replyCount: number;
}

/** Starts a thread from a message; the message's thread link is set at once. */
export async function createThreadFromMessage(serverId: string, channelId: string, messageId: string, title: string): Promise<CreatedThread> {
  const path = joinPath(API_ENDPOINTS.BASE_URL, 'api', 'threads', serverId, channelId, 'messages', messageId, 'thread');
  const answer = (await apiFetch<Json>(path, { method: 'POST', body: { title } })) ?? {};
  const post = (answer.post ?? {}) as Json;
  const postId = typeof post.id === 'string' ? post.id : '';
  if (!postId) throw new Error('The thread was not created.');
  const info: CreatedThread = { postId, title: typeof post.title === 'string' ? post.title : title, replyCount: typeof post.replyCount === 'number' ? post.replyCount : 0 };
  updateRealtimeMessage(channelId, messageId, { threadInfo: info });
  return info;
}
