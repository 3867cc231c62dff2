// "Add with token": a server admin pastes a bot developer's development token,
// sees the bot and what it asks for, and adds it before it has been reviewed.
import { useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { apiErrorMessage } from '../../core/backend/index.ts';
import { botService, type DevTokenPreview } from '../../core/bots/index.ts';
import { buttonPrimary, buttonSecondary, fieldHint, fieldLabel, Modal, showSuccessToast, textField } from '../../shell/ui/index.ts';
import { BotInviteConsent } from './BotInviteConsent.tsx';

export interface BotDevTokenInviteProps {
  serverId: string;
  serverName: string;
  onInvited: () => void;
  onClose: () => void;
}

export function BotDevTokenInvite({ serverId, serverName, onInvited, onClose }: BotDevTokenInviteProps) {
  const { t: tr } = useLingui();
  const [token, setToken] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [preview, setPreview] = useState<DevTokenPreview | null>(null);

  const check = async () => {
    const trimmed = token.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    try {
      setPreview(await botService.previewDevToken(trimmed));
    } catch (failure) {
      setError(apiErrorMessage(failure, t`That token could not be checked. Try again.`));
    }
    setBusy(false);
  };

  const authorize = async (permissions: number) => {
    if (!preview) return;
    setBusy(true);
    try {
      await botService.inviteBotByDevToken(serverId, token.trim(), permissions);
      const name = preview.name || t`Bot`;
      showSuccessToast(t`${name} added to this server`);
      setBusy(false);
      onInvited();
    } catch (failure) {
      setPreview(null);
      setError(apiErrorMessage(failure, t`Failed to add this bot.`));
      setBusy(false);
    }
  };

  if (preview) {
    return (
      <BotInviteConsent
        bot={{ id: preview.botId, name: preview.name, avatar: preview.avatar, requestedPermissions: preview.requestedPermissions }}
        serverName={serverName}
        busy={busy}
        unreviewed
        onAuthorize={(permissions) => void authorize(permissions)}
        onCancel={() => setPreview(null)}
      />
    );
  }
  return (
    <Modal
      isOpen
      onClose={onClose}
      dismissable={!busy}
      size="sm"
      title={tr`Add a bot with a token`}
      footer={
        <>
          <button type="button" className={buttonSecondary} disabled={busy} onClick={onClose}>
            <Trans>Cancel</Trans>
          </button>
          <button type="button" className={buttonPrimary} disabled={busy || !token.trim()} onClick={() => void check()}>
            {busy ? <Trans>Checking…</Trans> : <Trans>Continue</Trans>}
          </button>
        </>
      }
    >
      <form
        className="bt-stack"
        onSubmit={(event) => {
          event.preventDefault();
          void check();
        }}
      >
        <label className={fieldLabel} htmlFor="bot-dev-token">
          <Trans>Development token</Trans>
        </label>
        <input
          id="bot-dev-token"
          className={textField}
          value={token}
          autoComplete="off"
          spellCheck={false}
          autoFocus
          placeholder="vbdt_…"
          onChange={(event) => {
            setToken(event.target.value);
            setError(null);
          }}
        />
        {error ? (
          <p className="bt-banner" role="alert">
            {error}
          </p>
        ) : (
          <p className={fieldHint}>
            <Trans>The bot's developer generates this in their bot settings. It only works for bots that are still awaiting review — approved bots are added from the bot browser.</Trans>
          </p>
        )}
      </form>
    </Modal>
  );
}
