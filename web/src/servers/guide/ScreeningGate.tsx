// The rules gate: stands in for the whole server view while the user still
// has to accept the server's rules and terms, or waits for approval.
import { useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import type { Server } from '../../core/records/index.ts';
import { acceptScreening, screeningRuleLines, serverScreeningState } from '../../core/screening/index.ts';
import { leaveServer, serverStoreState } from '../../core/servers/index.ts';
import { buttonPrimary, buttonSecondary, ServerIcon, showErrorToast, showSuccessToast } from '../../shell/ui/index.ts';
import './guide.css';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function ScreeningGate({ server }: { server: Server }) {
  const navigate = useNavigate();
  const { servers } = useSnapshot(serverStoreState);
  const status = useSnapshot(serverScreeningState).screeningStatus[server.id];
  const stored = (servers.find((s) => s.id === server.id) as Server | undefined) ?? server;
  const [agreed, setAgreed] = useState(false);
  const [busy, setBusy] = useState(false);
  const rules = screeningRuleLines(stored.screeningRules ?? server.screeningRules);
  const terms = text(stored.screeningTerms ?? server.screeningTerms).trim();

  const accept = async () => {
    if (!agreed || busy) return;
    setBusy(true);
    try {
      const next = await acceptScreening(server.id);
      if (next === 'accepted') showSuccessToast(t`Welcome to ${server.name}!`);
    } catch {
      showErrorToast(t`Failed to accept rules. Please try again.`);
    } finally {
      setBusy(false);
    }
  };

  const leave = async () => {
    setBusy(true);
    const result = await leaveServer(server.id);
    setBusy(false);
    if (!result.success) {
      showErrorToast(result.error || t`Failed to leave server`);
      return;
    }
    navigate('/');
    showSuccessToast(t`Left the server`);
  };

  const leaveButton = (
    <button type="button" className={buttonSecondary} onClick={() => void leave()} disabled={busy} data-testid="screening-leave">
      <Trans>Leave Server</Trans>
    </button>
  );

  return (
    <div className="sg-gate" data-testid="screening-gate">
      <div className="sg-gate__card">
        <header className="sg-gate__head">
          <ServerIcon server={stored} size="lg" aria-hidden />
          <h1>{stored.name}</h1>
          <p>
            <Trans>Please review and accept the server rules to continue</Trans>
          </p>
        </header>
        {status === 'pending_approval' ? (
          <section className="sg-gate__waiting" data-testid="screening-pending-approval">
            <h2>
              <Trans>Pending Approval</Trans>
            </h2>
            <p>
              <Trans>You've accepted the rules. An admin needs to approve your membership before you can access this server.</Trans>
            </p>
            <div className="sg-gate__actions">{leaveButton}</div>
          </section>
        ) : (
          <>
            {rules.length > 0 && (
              <section>
                <h2>
                  <Trans>Server Rules</Trans>
                </h2>
                <ol className="sg-gate__rules" data-testid="screening-rules">
                  {rules.map((rule, index) => (
                    <li key={index}>{rule}</li>
                  ))}
                </ol>
              </section>
            )}
            {terms && (
              <section>
                <h2>
                  <Trans>Terms & Conditions</Trans>
                </h2>
                <p className="sg-gate__terms">{terms}</p>
              </section>
            )}
            <label className="sg-gate__agree">
              <input type="checkbox" checked={agreed} onChange={(event) => setAgreed(event.target.checked)} />
              <Trans>I have read and agree to the server rules and terms</Trans>
            </label>
            <div className="sg-gate__actions">
              <button type="button" className={buttonPrimary} disabled={!agreed || busy} onClick={() => void accept()} data-testid="screening-accept">
                <Trans>Accept</Trans>
              </button>
              {leaveButton}
            </div>
          </>
        )}
      </div>
    </div>
  );
}
