// A server's webhooks: list, create, rename and delete, as the channel
// menu's dialog and the settings tab use them. Each answers a result instead
// of throwing, so the views only choose their toast.
import { API_ENDPOINTS, apiFetch } from '../api/index.ts';

export interface Webhook {
  webhookId: string;
  name: string;
  url: string;
  channelId: string;
}

export type WebhookResult<T = undefined> = { success: true; value: T } | { success: false; error: unknown };

const run = async <T>(work: () => Promise<T>): Promise<WebhookResult<T>> => {
  try {
    return { success: true, value: await work() };
  } catch (error) {
    return { success: false, error };
  }
};

export function listWebhooks(serverId: string): Promise<WebhookResult<Webhook[]>> {
  return run(async () => (await apiFetch<{ webhooks?: Webhook[] }>(API_ENDPOINTS.WEBHOOKS(serverId)))?.webhooks ?? []);
}

/** A server's webhooks that post into one channel. */
export async function listChannelWebhooks(serverId: string, channelId: string): Promise<WebhookResult<Webhook[]>> {
  const all = await listWebhooks(serverId);
  return all.success ? { success: true, value: all.value.filter((hook) => hook.channelId === channelId) } : all;
}

export function createWebhook(serverId: string, name: string, channelId: string): Promise<WebhookResult<Webhook>> {
  return run(async () => {
    const answer = await apiFetch<{ webhook?: Webhook }>(API_ENDPOINTS.WEBHOOKS(serverId), {
      method: 'POST',
      body: { name: name.trim(), channelId },
    });
    if (!answer?.webhook) throw new Error('No webhook in the answer');
    return answer.webhook;
  });
}

/** Renames (a blank name is left out, so the old one stays) and/or moves a webhook. */
export function updateWebhook(serverId: string, webhookId: string, changes: { name?: string; channelId?: string }): Promise<WebhookResult> {
  const body: Record<string, string> = {};
  const name = changes.name?.trim();
  if (name) body.name = name;
  if (changes.channelId) body.channelId = changes.channelId;
  return run(async () => {
    await apiFetch(API_ENDPOINTS.WEBHOOK(serverId, webhookId), { method: 'PATCH', body });
    return undefined;
  });
}

export function deleteWebhook(serverId: string, webhookId: string): Promise<WebhookResult> {
  return run(async () => {
    await apiFetch(API_ENDPOINTS.WEBHOOK(serverId, webhookId), { method: 'DELETE' });
    return undefined;
  });
}
