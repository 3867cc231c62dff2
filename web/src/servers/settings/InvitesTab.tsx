// The "Invites" tab: the server's one invitation link (show, copy, generate,
// regenerate) and the raid lockdown, which stands above the link while it is
// on. The back end decides the link's expiry and counts the lockdown on its
// own clock.
import { useEffect, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Loader2 } from 'lucide-react';
import { useSnapshot } from 'valtio';
import type { Server } from '../../core/records/index.ts';
import { generateInviteCode, getInviteCode, serverStoreState, updateServer } from '../../core/servers/index.ts';
import { buttonDanger, buttonPrimary, buttonSecondary, copyToClipboard, cx, fieldHint, fieldLabel, showErrorToast, showSuccessToast, textField } from '../../shell/ui/index.ts';
import { clampLockdownMinutes, LOCKDOWN_MAX_MINUTES, LOCKDOWN_MIN_MINUTES } from './lookRules.ts';

interface LinkState {
  code: string;
  link: string;
  expires: string | null;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function InvitesTab({ serverId }: { serverId: string }) {
  const { t, i18n } = useLingui();
  const servers = useSnapshot(serverStoreState).servers;
  const server = servers.find((item) => item.id === serverId) as Server | undefined;
  const [link, setLink] = useState<LinkState | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [generating, setGenerating] = useState(false);

  useEffect(() => {
    let alive = true;
    void getInviteCode(serverId).then((answer) => {
      if (!alive) return;
      if (answer.success && answer.hasInviteCode && answer.inviteCode) {
        setLink({ code: answer.inviteCode, link: answer.inviteLink ?? '', expires: answer.inviteCodeExpires ?? null });
      }
      setLoaded(true);
    });
    return () => {
      alive = false;
    };
  }, [serverId]);

  const generate = async () => {
    const first = link === null;
    setGenerating(true);
    try {
      const answer = await generateInviteCode(serverId);
      if (answer.success && answer.inviteCode) {
        setLink({ code: answer.inviteCode, link: answer.inviteLink, expires: answer.inviteCodeExpires || null });
        showSuccessToast(first ? t`Invitation link generated` : t`New invitation link generated`);
      } else showErrorToast(t`Failed to generate invitation link`);
    } catch {
      showErrorToast(t`Failed to generate invitation link`);
    } finally {
      setGenerating(false);
    }
  };

  const until = text(server?.lockdownUntil);
  const now = useClock();
  const lockdownOn = until !== '' && Date.parse(until) > now;
  const safety = (
    <section className="ss-section">
      <h3>
        <Trans>Safety</Trans>
      </h3>
      <Lockdown serverId={serverId} on={lockdownOn} until={until} reason={text(server?.lockdownReason)} />
    </section>
  );
  const expiry = link?.expires ? i18n.date(new Date(link.expires), { dateStyle: 'medium' }) : null;

  return (
    <div className="ss-look" data-testid="invites-tab">
      {lockdownOn ? safety : null}
      <section className="ss-section">
        {!loaded ? (
          <p className={fieldHint}>{t`Loading…`}</p>
        ) : link ? (
          <>
            <label className={fieldLabel} htmlFor="ss-invite-link">
              <Trans>Invitation Link</Trans>
            </label>
            <div className="ss-invite__link">
              <input id="ss-invite-link" className={textField} readOnly value={link.link} onClick={(e) => e.currentTarget.select()} data-testid="invite-link" />
              <button type="button" className={buttonPrimary} onClick={() => void copyToClipboard(link.link, t`Invitation link copied to clipboard`)}>
                <Trans>Copy</Trans>
              </button>
            </div>
            <div className="ss-look__row">
              <span className={cx(fieldHint, 'ss-look__grow')}>{expiry ? t`Expires on ${expiry}` : t`This link does not expire`}</span>
              <button type="button" className={buttonSecondary} disabled={generating} onClick={() => void generate()}>
                {generating ? <Loader2 size={14} className="crop-spinner" aria-hidden /> : null} <Trans>Regenerate</Trans>
              </button>
            </div>
          </>
        ) : (
          <>
            <p>
              <Trans>No invitation link has been generated yet</Trans>
            </p>
            <p className={fieldHint}>
              <Trans>Anyone with the link can join.</Trans>
            </p>
            <button type="button" className={buttonPrimary} disabled={generating} onClick={() => void generate()}>
              {generating ? <Loader2 size={14} className="crop-spinner" aria-hidden /> : null} <Trans>Generate Link</Trans>
            </button>
          </>
        )}
      </section>
      <section className="ss-section">
        <h3>
          <Trans>About Server Invitations</Trans>
        </h3>
        <ul className={fieldHint}>
          <li>
            <Trans>Each invitation link can be used multiple times</Trans>
          </li>
          <li>
            <Trans>Generating a new link will invalidate the previous one</Trans>
          </li>
          <li>
            <Trans>Only server owners and admins can create invitation links</Trans>
          </li>
          <li>
            <Trans>Invitation links expire after 7 days by default</Trans>
          </li>
        </ul>
      </section>
      {lockdownOn ? null : safety}
    </div>
  );
}

/** The time, read again every 15 seconds, so a lockdown that runs out shows as off. */
function useClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 15_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function Lockdown({ serverId, on, until, reason }: { serverId: string; on: boolean; until: string; reason: string }) {
  const { t, i18n } = useLingui();
  const [minutes, setMinutes] = useState(String(10));
  const [reasonText, setReasonText] = useState('');
  const [busy, setBusy] = useState(false);

  const engage = async () => {
    const m = clampLockdownMinutes(Number(minutes));
    setMinutes(String(m));
    setBusy(true);
    try {
      const answer = await updateServer(serverId, {
        lockdownUntilSeconds: m * 60,
        lockdownReason: reasonText.trim() || t`Manual lockdown`,
        lockdownUntil: new Date(Date.now() + m * 60_000).toISOString(),
      });
      if (answer.success) {
        showSuccessToast(t`Lockdown engaged for ${m} minutes`);
        setReasonText('');
      } else showErrorToast(t`Failed to engage lockdown`);
    } catch {
      showErrorToast(t`Failed to engage lockdown`);
    } finally {
      setBusy(false);
    }
  };

  const lift = async () => {
    setBusy(true);
    try {
      const answer = await updateServer(serverId, { lockdownClear: true, lockdownUntil: null, lockdownReason: '' });
      if (answer.success) showSuccessToast(t`Lockdown cleared`);
      else showErrorToast(t`Failed to clear lockdown`);
    } catch {
      showErrorToast(t`Failed to clear lockdown`);
    } finally {
      setBusy(false);
    }
  };

  if (on) {
    const end = i18n.date(new Date(until), { dateStyle: 'medium', timeStyle: 'short' });
    return (
      <div className="ss-lockdown ss-lockdown--on" data-testid="lockdown">
        <h3>
          <Trans>Raid lockdown is on</Trans>
        </h3>
        <p className={fieldHint}>
          {t`Every join through an invite is refused until ${end}.`}
          {reason ? ` ${t`Reason: ${reason}`}` : null}
        </p>
        <button type="button" className={buttonDanger} disabled={busy} onClick={() => void lift()}>
          {busy ? <Loader2 size={14} className="crop-spinner" aria-hidden /> : null} <Trans>Lift lockdown now</Trans>
        </button>
      </div>
    );
  }
  return (
    <div className="ss-lockdown" data-testid="lockdown">
      <h3>
        <Trans>Raid lockdown</Trans>
      </h3>
      <p className={fieldHint}>
        <Trans>While engaged, every join via your invite link is rejected at the API edge. Use during raids or for emergency moderation.</Trans>
      </p>
      <div className="ss-look__row">
        <label className={fieldLabel}>
          <Trans>Duration (min)</Trans>
          <input
            className={textField}
            type="number"
            min={LOCKDOWN_MIN_MINUTES}
            max={LOCKDOWN_MAX_MINUTES}
            value={minutes}
            onChange={(e) => setMinutes(Number(e.target.value) < 1 && e.target.value !== '' ? '1' : e.target.value)}
          />
        </label>
        <label className={cx(fieldLabel, 'ss-look__grow')}>
          <Trans>Reason (optional)</Trans>
          <input className={textField} value={reasonText} placeholder={t`e.g. Targeted raid from external server`} onChange={(e) => setReasonText(e.target.value)} />
        </label>
      </div>
      <button type="button" className={buttonDanger} disabled={busy} onClick={() => void engage()}>
        {busy ? <Loader2 size={14} className="crop-spinner" aria-hidden /> : null} <Trans>Engage lockdown</Trans>
      </button>
      <p className={fieldHint}>
        <Trans>Range: 1 minute – 12 hours. Anti-raid bots may engage this automatically when join floods exceed the configured threshold.</Trans>
      </p>
    </div>
  );
}
