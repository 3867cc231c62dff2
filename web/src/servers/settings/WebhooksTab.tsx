// The server settings' "Webhooks" tab: every webhook of the server across its
// text channels, created, renamed or moved in place, copied and deleted, on
// the same requests as the channel menu's webhook dialog.
import { useEffect, useMemo, useRef, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import type { Channel } from '../../core/records/index.ts';
import { listWebhooks } from '../../core/webhooks/index.ts';
import { buttonDanger, buttonPrimary, buttonSecondary, fieldLabel, showErrorToast, showSuccessToast, textField } from '../../shell/ui/index.ts';
import { useWebhookList, WEBHOOK_NAME_MAX } from '../manage/useWebhookList.ts';
import '../bots/bots.css';

export function WebhooksTab({ serverId, channels }: { serverId: string; channels: readonly Channel[] }) {
  const { t: tr } = useLingui();
  const choices = useMemo(() => channels.filter((channel) => !channel.type || channel.type === 'text'), [channels]);
  const { hooks, loading, create: createHook, save: saveHook, remove } = useWebhookList(serverId, () => listWebhooks(serverId), serverId);
  const [name, setName] = useState('');
  const [channelId, setChannelId] = useState('');
  const [busy, setBusy] = useState(false);
  const [editing, setEditing] = useState<{ id: string; name: string; channelId: string } | null>(null);
  const editField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (editing) editField.current?.focus();
  }, [editing?.id]); // eslint-disable-line react-hooks/exhaustive-deps

  const channelName = (id: string) => channels.find((channel) => channel.id === id)?.name ?? id;

  const create = async () => {
    if (!name.trim() || !channelId || busy) return;
    setBusy(true);
    const created = await createHook(name, channelId);
    setBusy(false);
    if (!created) return;
    setName('');
    setChannelId('');
  };

  const save = async () => {
    if (!editing) return;
    if (await saveHook(editing.id, { name: editing.name.trim(), channelId: editing.channelId })) setEditing(null);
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
