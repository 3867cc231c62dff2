// The bans tab: the paged banned users with unban.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import type { Server } from '../../../core/records/index.ts';
import { fetchMemberPage, unbanServerMember, type MemberRow } from '../../../core/serverAdmin/index.ts';
import { patchServerLocally } from '../../../core/servers/index.ts';
import { buttonSecondary, showConfirm, showErrorToast, showSuccessToast, UserAvatar } from '../../../shell/ui/index.ts';
import type { SettingsRights } from '../tabs.ts';
import { AdminPager } from './AdminPager.tsx';
import { NameSearch } from './NameSearch.tsx';
import { useDebounced } from './useDebounced.ts';

export function BansTab({ server, rights }: { server: Server; rights: SettingsRights }) {
  const { t } = useLingui();
  const serverId = server.id;
  const [rows, setRows] = useState<MemberRow[]>([]);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(1);
  const [search, setSearch] = useState('');
  const settledSearch = useDebounced(search, 300);
  const request = useRef(0);

  const load = useCallback(
    async (wanted: number, text: string) => {
      const ticket = ++request.current;
      try {
        const answer = await fetchMemberPage(serverId, { page: wanted, search: text, userType: 'banned' });
        if (ticket !== request.current) return;
        setRows(answer.members);
        setTotal(answer.total);
      } catch {
        if (ticket === request.current) showErrorToast(t`Failed to load banned members`);
      }
    },
    [serverId, t],
  );
  useEffect(() => {
    // A new search starts on page 1.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setPage(1);
    void load(1, settledSearch);
  }, [settledSearch, load]);

  const unban = async (row: MemberRow) => {
    const name = row.name || t`this user`;
    const answer = await showConfirm(t`Unban ${name}`, t`They will be able to rejoin with an invite.`, t`Unban`);
    if (!answer.isConfirmed) return;
    try {
      await unbanServerMember(serverId, row.userId);
      const banned = Array.isArray(server.banned_users) ? (server.banned_users as string[]) : null;
      if (banned) patchServerLocally(serverId, { banned_users: banned.filter((id) => id !== row.userId) });
      setRows((current) => current.filter((item) => item.userId !== row.userId));
      showSuccessToast(t`User has been unbanned`);
      void load(page, settledSearch);
    } catch {
      showErrorToast(t`Failed to unban user`);
    }
  };
  const count = total || rows.length;

  return (
    <div className="sa-tab" data-testid="bans-tab">
      <section className="sa-section">
        <div className="sa-head">
          <h3>
            <Trans>Banned</Trans> <span className="sa-count">{t`${count} banned`}</span>
          </h3>
          <NameSearch value={search} label={t`Search banned members`} onChange={setSearch} />
        </div>
        {rows.length === 0 ? (
          <div className="sa-empty">
            <strong>
              <Trans>No banned members</Trans>
            </strong>
            <span>
              <Trans>Banned users will appear here</Trans>
            </span>
          </div>
        ) : (
          <ul className="sa-list">
            {rows.map((row) => (
              <li key={row.userId} className="sa-row" data-testid="banned-row" data-user-id={row.userId}>
                <UserAvatar user={row} size="sm" />
                <span className="sa-row__name">{row.name || t`Unknown User`}</span>
                {row.username ? <span className="sa-muted">@{row.username}</span> : null}
                {row.error ? (
                  <span className="sa-tag">
                    <Trans>Unavailable</Trans>
                  </span>
                ) : null}
                {rights.isOwner || rights.canBan ? (
                  <button type="button" className={`${buttonSecondary} sa-row__end`} onClick={() => void unban(row)}>
                    <Trans>Unban</Trans>
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
        )}
        <AdminPager page={page} total={total} onPage={(next) => (setPage(next), void load(next, settledSearch))} />
      </section>
    </div>
  );
}
