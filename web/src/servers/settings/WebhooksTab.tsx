// The server settings' "Webhooks" tab: every webhook of the server across its
// text channels, created, renamed or moved in place, copied and deleted, on
// the same requests as the channel menu's webhook dialog.
import { useEffect, useMemo, useRef, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import type { Channel } from '../../core/records/index.ts';
import { createWebhook, deleteWebhook, listWebhooks, updateWebhook, type Webhook } from '../../core/webhooks/index.ts';
import { buttonDanger, buttonPrimary, buttonSecondary, confirmDialog, fieldLabel, showErrorToast, showSuccessToast, textField } from '../../shell/ui/index.ts';
import { WEBHOOK_NAME_MAX } from '../manage/ChannelWebhooksModal.tsx';
import '../bots/bots.css';

export function WebhooksTab({ serverId, channels }: { serverId: string; channels: readonly Channel[] }) {
  const { t: tr } = useLingui();
  const choices = useMemo(() => channels.filter((channel) => !channel.type || channel.type === 'text'), [channels]);
  const [hooks, setHooks] = useState<Webhook[]>([]);
  const [loading, setLoading] = useState(true);
  const [name, setName] = useState('');
  const [channelId, setChannelId] = useState('');
  const [busy, setBusy] = useState(false);
  const [editing, setEditing] = useState<{ id: string; name: string; channelId: string } | null>(null);
  const editField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let alive = true;
    void listWebhooks(serverId).then((result) => {
      if (!alive) return;
      if (result.success) setHooks(result.value);
      else showErrorToast(t`Failed to load webhooks`);
      setLoading(false);
    });
    return () => {
      alive = false;
    };
  }, [serverId]);

  useEffect(() => {
    if (editing) editField.current?.focus();
  }, [editing?.id]); // eslint-disable-line react-hooks/exhaustive-deps

  const channelName = (id: string) => channels.find((channel) => channel.id === id)?.name ?? id;

  const create = async () => {
    if (!name.trim() || !channelId || busy) return;
    setBusy(true);
    const result = await createWebhook(serverId, name, channelId);
    setBusy(false);
    if (!result.success) {
      showErrorToast(t`Failed to create webhook`);
      return;
    }
    setHooks((list) => [...list, result.value]);
    setName('');
    setChannelId('');
    showSuccessToast(t`Webhook created`);
  };

  const save = async () => {
    if (!editing) return;
    const { id } = editing;
    const trimmed = editing.name.trim();
    const result = await updateWebhook(serverId, id, { name: trimmed, channelId: editing.channelId });
    if (!result.success) {
      showErrorToast(t`Failed to update webhook`);
      return;
    }
    setHooks((list) => list.map((hook) => (hook.webhookId === id ? { ...hook, name: trimmed || hook.name, channelId: editing.channelId || hook.channelId } : hook)));
    setEditing(null);
    showSuccessToast(t`Webhook updated`);
  };

  const remove = async (hook: Webhook) => {
    const hookName = hook.name;
    const confirmed = await confirmDialog({
      title: t`Delete webhook`,
      body: hookName ? t`${hookName} will stop posting immediately. This can't be undone.` : t`This webhook will stop posting immediately. This can't be undone.`,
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

  const copy = async (url: string) => {
    try {
      await navigator.clipboard.writeText(url);
      showSuccessToast(t`Webhook URL copied`);
    } catch {
      showErrorToast(t`Couldn't copy — select the URL and copy it by hand`);
    }
  };

  const channelSelect = (value: string, onChange: (id: string) => void, label: string) => (
    <select className={textField} value={value} aria-label={label} onChange={(event) => onChange(event.target.value)}>
      <option value="">{tr`Select channel...`}</option>
      {choices.map((channel) => (
        <option key={channel.id} value={channel.id}>
          #{channel.name}
        </option>
      ))}
    </select>
  );

  return (
    <div className="bt-stack" data-testid="server-webhooks">
      <section className="bt-stack">
        <h3>
          <Trans>New webhook</Trans>
        </h3>
        <div className="bt-row bt-row--wrap">
          <label className="bt-grow">
            <span className={fieldLabel}>
              <Trans>Name</Trans>
            </span>
            <input className={textField} value={name} maxLength={WEBHOOK_NAME_MAX} placeholder={tr`My Webhook`} onChange={(event) => setName(event.target.value)} />
          </label>
          <label className="bt-grow">
            <span className={fieldLabel}>
              <Trans>Channel</Trans>
            </span>
            {channelSelect(channelId, setChannelId, tr`Channel`)}
          </label>
          <button type="button" className={buttonPrimary} disabled={!name.trim() || !channelId || busy} onClick={() => void create()}>
            <Trans>Create</Trans>
          </button>
        </div>
      </section>
      <h3>
        <Trans>Webhooks · {hooks.length}</Trans>
      </h3>
      {loading ? (
        <p className="bt-muted">
          <Trans>Loading webhooks…</Trans>
        </p>
      ) : hooks.length === 0 ? (
        <p className="bt-muted">
          <Trans>No webhooks yet. Create one above to let a service post here.</Trans>
        </p>
      ) : (
        hooks.map((hook) =>
          editing?.id === hook.webhookId ? (
            <div key={hook.webhookId} className="bt-card" data-testid="webhook-row">
              <input
                ref={editField}
                className={textField}
                aria-label={tr`Webhook name`}
                value={editing.name}
                maxLength={WEBHOOK_NAME_MAX}
                onChange={(event) => setEditing({ ...editing, name: event.target.value })}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') void save();
                  if (event.key === 'Escape') setEditing(null);
                }}
              />
              {channelSelect(editing.channelId, (id) => setEditing({ ...editing, channelId: id }), tr`Channel`)}
              <button type="button" className={buttonPrimary} onClick={() => void save()}>
                <Trans>Save</Trans>
              </button>
              <button type="button" className={buttonSecondary} onClick={() => setEditing(null)}>
                <Trans>Cancel</Trans>
              </button>
            </div>
          ) : (
            <div key={hook.webhookId} className="bt-card" data-testid="webhook-row">
              <div className="bt-grow">
                <strong>{hook.name}</strong> <span className="bt-muted">#{channelName(hook.channelId)}</span>
                <div className="bt-muted bt-mono">{hook.url}</div>
              </div>
              <button type="button" className={buttonSecondary} onClick={() => void copy(hook.url)}>
                <Trans>Copy URL</Trans>
              </button>
              <button type="button" className={buttonSecondary} onClick={() => setEditing({ id: hook.webhookId, name: hook.name, channelId: hook.channelId })}>
                <Trans>Edit</Trans>
              </button>
              <button type="button" className={buttonDanger} onClick={() => void remove(hook)}>
                <Trans>Delete</Trans>
              </button>
            </div>
          ),
        )
      )}
    </div>
  );
}
