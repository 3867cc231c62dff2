// The webhooks of one channel, from the channel menu: create one, copy its
// link, rename it in place and delete it after asking.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { listChannelWebhooks } from '../../core/webhooks/index.ts';
import { buttonPrimary, buttonSecondary, copyToClipboard, Modal, textField } from '../../shell/ui/index.ts';
import { useWebhookList, WEBHOOK_NAME_MAX } from './useWebhookList.ts';

export interface ChannelWebhooksModalProps {
  isOpen: boolean;
  onClose: () => void;
  channelId: string;
  serverId: string;
  channelName: string;
}

export function ChannelWebhooksModal({ isOpen, onClose, channelId, serverId, channelName }: ChannelWebhooksModalProps) {
  const { t: tr } = useLingui();
  // Each opening mounts the dialog afresh, so no rename is under way and the new-name field is empty.
  const { hooks, create: createHook, save, remove } = useWebhookList(serverId, isOpen ? () => listChannelWebhooks(serverId, channelId) : null, `${isOpen}|${serverId}|${channelId}`);
  const [newName, setNewName] = useState('');
  const [busy, setBusy] = useState(false);
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const renameField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (renaming) renameField.current?.focus();
  }, [renaming?.id]); // eslint-disable-line react-hooks/exhaustive-deps

  const create = async () => {
    const name = newName.trim();
    if (!name || busy) return;
    setBusy(true);
    const created = await createHook(name, channelId);
    setBusy(false);
    if (created) setNewName('');
  };

  const saveName = async () => {
    if (!renaming) return;
    if (await save(renaming.id, { name: renaming.name.trim() })) setRenaming(null);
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
