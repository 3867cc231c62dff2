// Forwarding a channel message into another text channel. The back end makes
// a new message by the forwarder; its id comes back so the view can jump to it.
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { isObject, type Json } from '../records/index.ts';

/** Forwards the message; answers the new message's id when the back end sent one. */
export async function forwardMessage(
  source: { channelId: string; messageId: string },
  target: { serverId: string; channelId: string },
): Promise<{ id: string | null }> {
  const answer = await apiFetch<Json>(API_ENDPOINTS.MESSAGE_FORWARD(source.channelId, source.messageId), {
    method: 'POST',
    body: { targetChannelId: target.channelId, serverId: target.serverId },
  });
  if (isObject(answer) && answer.success === false) throw new Error(typeof answer.message === 'string' ? answer.message : '');
  const id = isObject(answer) ? answer.id : null;
  return { id: typeof id === 'string' && id !== '' ? id : null };
}
