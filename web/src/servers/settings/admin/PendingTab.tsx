// The pending tab: members who accepted the rules and wait for approval.
import { useEffect, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Loader2, RefreshCw } from 'lucide-react';
import { useServerScreeningStore } from '../../../core/screening/index.ts';
import { buttonPrimary, buttonSecondary, cx, showErrorToast, showSuccessToast, UserAvatar } from '../../../shell/ui/index.ts';

export function PendingTab({ serverId }: { serverId: string }) {
  const { t, i18n } = useLingui();
  const store = useServerScreeningStore();
  const pending = store.pendingMembers[serverId] ?? [];
  const loading = store.pendingLoading[serverId] === true;
  const [approving, setApproving] = useState<string | null>(null);
  useEffect(() => {
    void store.fetchPending(serverId);
    // Entering the tab fetches the list once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [serverId]);

  const approve = async (userId: string) => {
    setApproving(userId);
    try {
      await store.approveUser(serverId, userId);
      showSuccessToast(t`Member approved`);
    } catch {
      showErrorToast(t`Failed to approve member`);
    } finally {
      setApproving(null);
    }
  };

  return (
    <div className="sa-tab" data-testid="pending-tab">
      <section className="sa-section">
        <div className="sa-head">
          <h3>
            <Trans>Waiting for approval</Trans> <span className="sa-count">{pending.length}</span>
          </h3>
          <button type="button" className={buttonSecondary} onClick={() => void store.fetchPending(serverId)}>
            <RefreshCw size={14} aria-hidden="true" className={cx(loading && 'sa-spin')} />
            <Trans>Refresh</Trans>
          </button>
        </div>
        {loading && pending.length === 0 ? (
          <div className="sa-empty" role="status" aria-label={t`Loading`}>
            <Loader2 className="sa-spin" size={20} aria-hidden="true" />
          </div>
        ) : pending.length === 0 ? (
          <div className="sa-empty">
            <strong>
              <Trans>No pending members</Trans>
            </strong>
            <span>
              <Trans>Members requiring approval will appear here</Trans>
            </span>
          </div>
        ) : (
          <ul className="sa-list">
            {pending.map((entry) => {
              const acceptedOn = entry.acceptedAt ? i18n.date(new Date(entry.acceptedAt), { dateStyle: 'medium' }) : '—';
              return (
                <li key={entry.userId} className="sa-row" data-testid="pending-row" data-user-id={entry.userId}>
                  <UserAvatar user={{ id: entry.userId, name: entry.name, avatarUrl: entry.avatarUrl, username: entry.username }} size="sm" />
                  <span className="sa-row__name">{entry.name || entry.userId}</span>
                  {entry.username ? <span className="sa-muted">@{entry.username}</span> : null}
                  <span className="sa-muted">{t`Accepted ${acceptedOn}`}</span>
                  <button type="button" className={`${buttonPrimary} sa-row__end`} disabled={approving === entry.userId} onClick={() => void approve(entry.userId)}>
                    {approving === entry.userId ? <Loader2 className="sa-spin" size={14} aria-hidden="true" /> : null}
                    <Trans>Approve</Trans>
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}
