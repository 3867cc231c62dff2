// The webhook list both webhook views keep: loaded once per `key`, with
// create, save and delete that update it and say how it went in a toast.
import { useEffect, useState } from 'react';
import { t } from '@lingui/core/macro';
import { createWebhook, deleteWebhook, updateWebhook, type Webhook, type WebhookResult } from '../../core/webhooks/index.ts';
import { confirmDialog, showErrorToast, showSuccessToast } from '../../shell/ui/index.ts';

export const WEBHOOK_NAME_MAX = 80;

/** `load` is null while nothing should load (e.g. a closed dialog); a new `key` loads again. */
export function useWebhookList(serverId: string, load: (() => Promise<WebhookResult<Webhook[]>>) | null, key: string) {
  const [hooks, setHooks] = useState<Webhook[]>([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    if (!load) return;
    let live = true;
    void load().then((result) => {
      if (!live) return;
      if (result.success) setHooks(result.value);
      else showErrorToast(t`Failed to load webhooks`);
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [key]); // eslint-disable-line react-hooks/exhaustive-deps

  /** Answers whether the webhook was created. */
  const create = async (name: string, channelId: string) => {
    const result = await createWebhook(serverId, name, channelId);
    if (!result.success) {
      showErrorToast(t`Failed to create webhook`);
      return false;
    }
    setHooks((list) => [...list, result.value]);
    showSuccessToast(t`Webhook created`);
    return true;
  };

  /** Answers whether the change was saved; an empty name or channel keeps the old one in the list. */
  const save = async (id: string, patch: { name: string; channelId?: string }) => {
    const result = await updateWebhook(serverId, id, patch);
    if (!result.success) {
      showErrorToast(t`Failed to update webhook`);
      return false;
    }
    setHooks((list) => list.map((hook) => (hook.webhookId === id ? { ...hook, name: patch.name || hook.name, channelId: patch.channelId || hook.channelId } : hook)));
    showSuccessToast(t`Webhook updated`);
    return true;
  };

  const remove = async (hook: Webhook) => {
    const name = hook.name;
    const confirmed = await confirmDialog({
      title: t`Delete webhook`,
      body: name ? t`${name} will stop posting immediately. This can't be undone.` : t`This webhook will stop posting immediately. This can't be undone.`,
      confirmLabel: t`Delete webhook`,
      cancelLabel: t`Keep it`,
      destructive: true,
    });
    if (!confirmed) return;
    const result = await deleteWebhook(serverId, hook.webhookId);
    if (!result.success) {
      showErrorToast(t`Failed to delete webhook`);
      return;
    }
    setHooks((list) => list.filter((item) => item.webhookId !== hook.webhookId));
    showSuccessToast(t`Webhook deleted`);
  };

  return { hooks, loading, create, save, remove };
}
