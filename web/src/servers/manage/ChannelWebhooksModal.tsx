// The webhooks of one channel, from the channel menu: create one, copy its
// link, rename it in place and delete it after asking.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { createWebhook, deleteWebhook, listChannelWebhooks, updateWebhook, type Webhook } from '../../core/webhooks/index.ts';
import { buttonPrimary, buttonSecondary, confirmDialog, copyToClipboard, Modal, showErrorToast, showSuccessToast, textField } from '../../shell/ui/index.ts';

export const WEBHOOK_NAME_MAX = 80;

export interface ChannelWebhooksModalProps {
  isOpen: boolean;
  onClose: () => void;
  channelId: string;
  serverId: string;
  channelName: string;
}

export function ChannelWebhooksModal({ isOpen, onClose, channelId, serverId, channelName }: ChannelWebhooksModalProps) {
  const { t: tr } = useLingui();
  const [hooks, setHooks] = useState<Webhook[]>([]);
  const [newName, setNewName] = useState('');
  const [busy, setBusy] = useState(false);
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const renameField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!isOpen) return;
    // Each opening mounts the dialog afresh, so no rename is under way and the new-name field is empty.
    let live = true;
    void listChannelWebhooks(serverId, channelId).then((result) => {
      if (!live) return;
      if (result.success) setHooks(result.value);
      else showErrorToast(t`Failed to load webhooks`);
    });
    return () => {
      live = false;
    };
  }, [isOpen, serverId, channelId]);

  useEffect(() => {
    if (renaming) renameField.current?.focus();
  }, [renaming?.id]); // eslint-disable-line react-hooks/exhaustive-deps

  const create = async () => {
    const name = newName.trim();
    if (!name || busy) return;
    setBusy(true);
    const result = await createWebhook(serverId, name, channelId);
    setBusy(false);
    if (!result.success) {
      showErrorToast(t`Failed to create webhook`);
      return;
    }
    setHooks((list) => [...list, result.value]);
    setNewName('');
    showSuccessToast(t`Webhook created`);
  };

  const saveName = async () => {
    if (!renaming) return;
    const { id, name } = renaming;
    const trimmed = name.trim();
    const result = await updateWebhook(serverId, id, { name: trimmed });
    if (!result.success) {
      showErrorToast(t`Failed to update webhook`);
      return;
    }
    setHooks((list) => list.map((hook) => (hook.webhookId === id && trimmed ? { ...hook, name: trimmed } : hook)));
    setRenaming(null);
    showSuccessToast(t`Webhook updated`);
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

  const onRenameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void saveName();
    } else if (event.key === 'Escape') {
      // Cancels the rename only: the dialog stays open.
      event.preventDefault();
      event.stopPropagation();
      event.nativeEvent.stopImmediatePropagation();
      setRenaming(null);
    }
  };

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      size="lg"
      title={<Trans>Webhooks</Trans>}
      subtitle={`#${channelName}`}
      footer={
        <button type="button" className={buttonPrimary} onClick={onClose}>
          <Trans>Done</Trans>
        </button>
      }
    >
      <div className="mg-webhooks" data-testid="channel-webhooks">
        <section className="mg-webhooks__new">
          <h3 className="mg-webhooks__head">
            <Trans>New webhook</Trans>
          </h3>
          <div className="mg-webhooks__row">
            <input
              className={textField}
              value={newName}
              placeholder={tr`Build Bot`}
              aria-label={tr`New webhook`}
              maxLength={WEBHOOK_NAME_MAX}
              onChange={(event) => setNewName(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  void create();
                }
              }}
            />
            <button type="button" className={buttonPrimary} disabled={!newName.trim() || busy} onClick={() => void create()}>
              <Trans>Create</Trans>
            </button>
          </div>
        </section>
        <section aria-label={tr`In this channel`}>
          <h3 className="mg-webhooks__head">
            <Trans>In this channel</Trans>
          </h3>
          {hooks.length === 0 ? (
            <div className="mg-webhooks__empty">
              <p>
                <Trans>No webhooks here yet.</Trans>
              </p>
              <p>
                <Trans>A webhook lets another service post into this channel.</Trans>
              </p>
            </div>
          ) : (
            <ul className="mg-webhooks__list">
              {hooks.map((hook) => (
                <li key={hook.webhookId} className="mg-webhooks__item" data-testid="webhook-row">
                  {renaming?.id === hook.webhookId ? (
                    <div className="mg-webhooks__row">
                      <input
                        ref={renameField}
                        className={textField}
                        value={renaming.name}
                        aria-label={tr`Webhook name`}
                        maxLength={WEBHOOK_NAME_MAX}
                        onChange={(event) => setRenaming({ id: hook.webhookId, name: event.target.value })}
                        onKeyDown={onRenameKey}
                      />
                      <button type="button" className={buttonPrimary} onClick={() => void saveName()}>
                        <Trans>Save name</Trans>
                      </button>
                      <button type="button" className={buttonSecondary} onClick={() => setRenaming(null)}>
                        <Trans>Cancel rename</Trans>
                      </button>
                    </div>
                  ) : (
                    <>
                      <div className="mg-webhooks__info">
                        <span className="mg-webhooks__name">{hook.name}</span>
                        <code className="mg-webhooks__url">{hook.url}</code>
                      </div>
                      <div className="mg-webhooks__actions">
                        <button type="button" className={buttonSecondary} onClick={() => void copyToClipboard(hook.url, tr`Webhook URL copied`, tr`Could not copy the URL`)}>
                          <Trans>Copy webhook URL</Trans>
                        </button>
                        <button type="button" className={buttonSecondary} onClick={() => setRenaming({ id: hook.webhookId, name: hook.name })}>
                          <Trans>Rename webhook</Trans>
                        </button>
                        <button type="button" className={buttonSecondary} onClick={() => void remove(hook)}>
                          <Trans>Delete webhook</Trans>
                        </button>
                      </div>
                    </>
                  )}
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </Modal>
  );
}
