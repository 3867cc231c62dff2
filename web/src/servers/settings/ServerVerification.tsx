// The verification block of the Overview: the server's state, and for those
// who manage the server the request form (again after a rejection).
import { useEffect, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { Clock } from 'lucide-react';
import { loadServerVerification, requestServerVerification, shownVerificationState, type ServerVerificationRecord } from '../../core/servers/index.ts';
import { buttonPrimary, buttonSecondary, fieldHint, showErrorToast, showSuccessToast, textArea, VerifiedBadge } from '../../shell/ui/index.ts';

export const VERIFICATION_REASON_MAX = 1000;

export function ServerVerification({ serverId, canRequest }: { serverId: string; canRequest: boolean }) {
  const { t: tr } = useLingui();
  const [record, setRecord] = useState<ServerVerificationRecord | null>(null);
  const [failed, setFailed] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const [reason, setReason] = useState('');
  const [sending, setSending] = useState(false);

  useEffect(() => {
    let live = true;
    loadServerVerification(serverId).then(
      (loaded) => live && setRecord(loaded),
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, [serverId]);

  if (failed) return null;
  const heading = (
    <h3>
      <Trans>Server verification</Trans>
    </h3>
  );
  if (!record) {
    return (
      <section className="ss-section ss-verification" data-testid="server-verification">
        {heading}
        <p className={fieldHint}>
          <Trans>Loading verification status…</Trans>
        </p>
      </section>
    );
  }

  const state = shownVerificationState(record);
  const send = async () => {
    const trimmed = reason.trim();
    if (!trimmed || sending) return;
    setSending(true);
    const result = await requestServerVerification(serverId, trimmed, t`Failed to request verification`);
    setSending(false);
    if (!result.success) {
      showErrorToast(result.error);
      return;
    }
    setRecord(result.verification);
    setReason('');
    setFormOpen(false);
    showSuccessToast(t`Verification requested`);
  };

  return (
    <section className="ss-section ss-verification" data-testid="server-verification" data-state={state}>
      {heading}
      {state === 'approved' ? (
        <p className="ss-verification__line">
          <VerifiedBadge verified />
          <Trans>This server is verified.</Trans>
        </p>
      ) : state === 'pending' ? (
        <p className="ss-verification__line">
          <Clock size={16} aria-hidden="true" />
          <Trans>Your request is in review. We'll update this page once it has been looked at.</Trans>
        </p>
      ) : (
        <p className={fieldHint}>
          <Trans>
            Verified servers show a blue stamp next to their name. Verification is for servers representing a real organisation, creator, or community that people need to be able to
            recognise.
          </Trans>
        </p>
      )}
      {state === 'rejected' ? (
        <div className="ss-verification__declined" role="status">
          <strong>
            <Trans>Verification was declined</Trans>
          </strong>
          {record.rejectionReason ? <p>{record.rejectionReason}</p> : null}
        </div>
      ) : null}
      {canRequest && (state === 'none' || state === 'rejected') ? (
        formOpen ? (
          <div className="ss-verification__form">
            <label className="ss-verification__label">
              <Trans>Why should this server be verified?</Trans>
              <textarea
                className={textArea}
                rows={4}
                autoFocus
                maxLength={VERIFICATION_REASON_MAX}
                value={reason}
                placeholder={tr`Tell us who this server represents and why it should be verified.`}
                onChange={(event) => setReason(event.target.value)}
              />
            </label>
            <span className={fieldHint}>
              {reason.length}/{VERIFICATION_REASON_MAX}
            </span>
            <div className="ss-verification__buttons">
              <button type="button" className={buttonSecondary} onClick={() => setFormOpen(false)} disabled={sending}>
                <Trans>Cancel</Trans>
              </button>
              <button type="button" className={buttonPrimary} onClick={() => void send()} disabled={!reason.trim() || sending}>
                <Trans>Send request</Trans>
              </button>
            </div>
          </div>
        ) : (
          <button type="button" className={buttonSecondary} onClick={() => setFormOpen(true)}>
            {state === 'rejected' ? <Trans>Request again</Trans> : <Trans>Request verification</Trans>}
          </button>
        )
      ) : null}
      {!canRequest && state === 'none' ? (
        <p className={fieldHint}>
          <Trans>Only members with Manage Server can request verification.</Trans>
        </p>
      ) : null}
    </section>
  );
}
