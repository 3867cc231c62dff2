// The in-app consent for adding a bot to a server: the permissions it asks for
// (or a default list to choose from when it asks for nothing), with the ones
// that let it manage the server or its members marked and counted.
import { useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { AlertTriangle, Bot } from 'lucide-react';
import { consentList, elevatedCount, isElevated, unionOf } from '../../core/bots/index.ts';
import { PERMISSION_NAMES } from '../../core/permissions/index.ts';
import { buttonPrimary, buttonSecondary, cx, Modal } from '../../shell/ui/index.ts';
import './bots.css';

export interface BotInviteConsentProps {
  bot: { id: string; name: string; avatar?: string | null; requestedPermissions?: number | null };
  serverName?: string | null;
  busy: boolean;
  unreviewed?: boolean;
  onAuthorize: (permissions: number) => void;
  onCancel: () => void;
}

export function BotInviteConsent({ bot, serverName, busy, unreviewed = false, onAuthorize, onCancel }: BotInviteConsentProps) {
  const { t } = useLingui();
  const [list] = useState(() => consentList(bot.requestedPermissions));
  const [ticked, setTicked] = useState<Set<number>>(() => new Set(list.initial));
  const elevated = elevatedCount(ticked);
  const toggle = (bit: number) =>
    setTicked((current) => {
      const next = new Set(current);
      if (next.has(bit)) next.delete(bit);
      else next.add(bit);
      return next;
    });
  const footer = (
    <>
      <button type="button" className={buttonSecondary} disabled={busy} onClick={onCancel}>
        <Trans>Cancel</Trans>
      </button>
      <button type="button" className={buttonPrimary} disabled={busy} onClick={() => onAuthorize(unionOf(ticked))}>
        {busy ? <Trans>Authorizing…</Trans> : unreviewed ? <Trans>I understand the risk — continue</Trans> : <Trans>Authorize</Trans>}
      </button>
    </>
  );
  return (
    <Modal isOpen onClose={onCancel} dismissable={!busy} size="md" title={t`Authorize bot`} footer={footer}>
      <div className="bt-stack" data-testid="bot-consent">
        <div className="bt-row">
          {bot.avatar ? <img src={bot.avatar} alt="" width={40} height={40} style={{ borderRadius: '50%' }} /> : <Bot size={40} aria-hidden="true" />}
          <div>
            <div className="bt-row">
              <strong>{bot.name}</strong>
              <span className="bt-chip">BOT</span>
            </div>
            <div className="bt-muted">
              {serverName ? (
                <Trans>
                  wants to join <strong>{serverName}</strong>
                </Trans>
              ) : (
                <Trans>wants to join your server</Trans>
              )}
            </div>
          </div>
        </div>
        {unreviewed ? (
          <div className="bt-warning" role="note">
            <strong>
              <Trans>This bot has not been reviewed by Velmor.</Trans>
            </strong>{' '}
            <Trans>
              You are adding it with a development token. Tokens exist so a developer can test a bot in a server before it is approved — reviewed bots are listed in the bot browser
              instead. Only continue if you know who wrote this one.
            </Trans>
          </div>
        ) : null}
        <section>
          <h4>{list.isDefault ? <Trans>Choose what it can do</Trans> : <Trans>It is asking for</Trans>}</h4>
          {list.offered.map((bit) => {
            const label = PERMISSION_NAMES[bit] ?? t`Permission ${bit}`;
            const marked = isElevated(bit);
            return (
              <label key={bit} className={cx('bt-perm', !marked && 'bt-perm--muted')}>
                <input type="checkbox" checked={ticked.has(bit)} onChange={() => toggle(bit)} disabled={busy} />
                <span>{label}</span>
                {marked ? <AlertTriangle size={14} aria-label={t`Elevated permission`} role="img" /> : null}
              </label>
            );
          })}
          <p className="bt-muted">
            <Trans>Untick anything you would rather not grant — you can change this later in role settings.</Trans>
          </p>
          {elevated > 0 ? (
            <div className="bt-warning" role="alert" data-testid="elevated-warning">
              {elevated === 1
                ? t`You are granting ${elevated} permission that lets this bot manage the server or its members.`
                : t`You are granting ${elevated} permissions that let this bot manage the server or its members.`}
            </div>
          ) : null}
        </section>
      </div>
    </Modal>
  );
}
