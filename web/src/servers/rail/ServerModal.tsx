// "Add a Server": create a server, or join one with an invite link or code.
import { useId, useState, type FormEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { setStatus } from '../../core/screening/index.ts';
import type { Server } from '../../core/records/index.ts';
import { createServer, joinServerByInvite, serverStoreState } from '../../core/servers/index.ts';
import type { ModalEntryProps } from '../../shell/overlays/modalStack.tsx';
import { buttonPrimary, buttonSecondary, cx, fieldHint, fieldLabel, Modal, showErrorToast, showSuccessToast, textArea, textField } from '../../shell/ui/index.ts';
import { inviteCodeOf } from './railOrder.ts';
import './rail.css';

export const NAME_MAX = 100;
export const DESCRIPTION_MAX = 500;

type Tab = 'create' | 'join';

const errorText = (error: unknown) => (error instanceof Error && error.message ? error.message : null);

export function ServerModal({ isOpen = true, onClose }: Partial<ModalEntryProps> & { onClose: () => void }) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const storeError = useSnapshot(serverStoreState).error;
  const [tab, setTab] = useState<Tab>('create');
  const [busy, setBusy] = useState(false);
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [type, setType] = useState<'public' | 'private'>('public');
  const [invite, setInvite] = useState('');
  const [joinError, setJoinError] = useState<string | null>(null);
  const ids = useId();

  const create = async () => {
    const trimmed = name.trim();
    if (!trimmed) return;
    setBusy(true);
    try {
      const answer = await createServer({ name: trimmed, description: description.trim(), type, icon: null });
      if (!answer.success) {
        showErrorToast(answer.error || t`Failed to create server`);
        return;
      }
      onClose();
      navigate(`/servers/${answer.serverId}`);
    } catch (error) {
      showErrorToast(errorText(error) ?? t`Failed to create server`);
    } finally {
      setBusy(false);
    }
  };

  const join = async () => {
    const trimmed = invite.trim();
    if (!trimmed) return;
    setBusy(true);
    setJoinError(null);
    try {
      const answer = await joinServerByInvite(inviteCodeOf(trimmed));
      const data = (answer.data ?? {}) as Record<string, unknown>;
      if (!answer.success || data.success !== true) {
        setJoinError((typeof data.message === 'string' && data.message) || answer.error || t`Couldn't join that server`);
        return;
      }
      showSuccessToast(t`You've joined the server`);
      const serverId = typeof data.server_id === 'string' ? data.server_id : '';
      if (serverId && !serverStoreState.servers.some((server) => server.id === serverId)) {
        serverStoreState.servers.push({
          id: serverId,
          name: typeof data.server_name === 'string' ? data.server_name : '',
          ownerId: '',
          icon: null,
          banner: '',
          bannerUrl: '',
          category: '',
          tags: [],
          screeningEnabled: data.screening_required === true,
          screeningRules: data.screening_rules ?? '',
          screeningTerms: data.screening_terms ?? '',
        } as Server);
      }
      if (serverId && data.screening_required === true) setStatus(serverId, 'pending_acceptance');
      onClose();
      if (serverId) navigate(`/servers/${serverId}`);
    } catch (error) {
      setJoinError(errorText(error) ?? t`An unexpected error occurred`);
    } finally {
      setBusy(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    void (tab === 'create' ? create() : join());
  };

  const creating = tab === 'create';
  return (
    <Modal
      isOpen={isOpen}
      onClose={() => !busy && onClose()}
      dismissable={!busy}
      fullScreenOnMobile
      size="md"
      title={creating ? <Trans>Create a server</Trans> : <Trans>Join a server</Trans>}
      subtitle={creating ? <Trans>Start your community</Trans> : <Trans>Paste an invite</Trans>}
    >
      <form className="server-modal" onSubmit={submit} data-testid="server-modal">
        {storeError ? (
          <div className="server-modal__error" role="alert">
            {storeError}
          </div>
        ) : null}
        <div className="server-modal__tabs" role="tablist" aria-label={t`Create or join`}>
          {(['create', 'join'] as const).map((value) => (
            <button
              key={value}
              type="button"
              role="tab"
              aria-selected={tab === value}
              className={cx('server-modal__tab', tab === value && 'server-modal__tab--on')}
              disabled={busy}
              onClick={() => setTab(value)}
            >
              {value === 'create' ? <Trans>Create</Trans> : <Trans>Join</Trans>}
            </button>
          ))}
        </div>
        {creating ? (
          <>
            <label className={fieldLabel} htmlFor={`${ids}-name`}>
              <Trans>Server name</Trans>
            </label>
            <input
              id={`${ids}-name`}
              className={textField}
              value={name}
              maxLength={NAME_MAX}
              placeholder={t`Night Owls Club`}
              required
              disabled={busy}
              autoFocus
              onChange={(event) => setName(event.target.value)}
            />
            <label className={fieldLabel} htmlFor={`${ids}-description`}>
              <Trans>Description</Trans>
            </label>
            <textarea
              id={`${ids}-description`}
              className={textArea}
              value={description}
              maxLength={DESCRIPTION_MAX}
              placeholder={t`What is this place for?`}
              rows={3}
              disabled={busy}
              onChange={(event) => setDescription(event.target.value)}
            />
            <div className="server-modal__row">
              <span className={fieldHint}>
                <Trans>Optional.</Trans>
              </span>
              <span className={fieldHint}>
                {description.length}/{DESCRIPTION_MAX}
              </span>
            </div>
            <fieldset className="server-modal__choice" disabled={busy}>
              <legend className={fieldLabel}>
                <Trans>Who can find it</Trans>
              </legend>
              {(['public', 'private'] as const).map((value) => (
                <label key={value} className={cx('server-modal__option', type === value && 'server-modal__option--on')}>
                  <input type="radio" name={`${ids}-type`} value={value} checked={type === value} onChange={() => setType(value)} />
                  <span>
                    <strong>{value === 'public' ? <Trans>Public</Trans> : <Trans>Private</Trans>}</strong>
                    <span className={fieldHint}>
                      {value === 'public' ? <Trans>Anyone can find it in Discover and join.</Trans> : <Trans>Invite only. It stays off Discover.</Trans>}
                    </span>
                  </span>
                </label>
              ))}
            </fieldset>
          </>
        ) : (
          <>
            <label className={fieldLabel} htmlFor={`${ids}-invite`}>
              <Trans>Invite link or code</Trans>
            </label>
            <input
              id={`${ids}-invite`}
              className={textField}
              value={invite}
              placeholder={t`https://velmor.app/invite/aBc123`}
              disabled={busy}
              autoFocus
              onChange={(event) => setInvite(event.target.value)}
            />
            <span className={fieldHint}>
              <Trans>A full link works too — we'll pull the code out of it.</Trans>
            </span>
            {joinError ? (
              <div className="server-modal__error" role="alert">
                {joinError}
              </div>
            ) : null}
          </>
        )}
        <div className="server-modal__buttons">
          <button type="button" className={buttonSecondary} disabled={busy} onClick={onClose}>
            <Trans>Cancel</Trans>
          </button>
          <button type="submit" className={buttonPrimary} disabled={busy || (creating ? !name.trim() : !invite.trim())}>
            {creating ? busy ? <Trans>Creating…</Trans> : <Trans>Create server</Trans> : busy ? <Trans>Joining…</Trans> : <Trans>Join server</Trans>}
          </button>
        </div>
      </form>
    </Modal>
  );
}
