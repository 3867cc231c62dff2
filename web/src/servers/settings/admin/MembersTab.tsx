// The members tab: the paged member list with kick, ban and (for the owner
// only) the crown that makes or removes an administrator, and the
// administrators section with the owner's add and remove.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Ban, Crown, LogOut } from 'lucide-react';
import type { Server } from '../../../core/records/index.ts';
import {
  banServerMember,
  fetchMemberPage,
  kickServerMember,
  makeServerAdmin,
  removeServerAdmin,
  type MemberRow,
} from '../../../core/serverAdmin/index.ts';
import { buttonSecondary, cx, iconButton, showConfirm, showErrorToast, showSuccessToast, textField, UserAvatar } from '../../../shell/ui/index.ts';
import type { SettingsRights } from '../tabs.ts';
import { AdminPager } from './AdminPager.tsx';
import { NameSearch } from './NameSearch.tsx';
import { useDebounced } from './useDebounced.ts';

interface Props {
  server: Server;
  rights: SettingsRights;
}

export function MembersTab({ server, rights }: Props) {
  const { t } = useLingui();
  const serverId = server.id;
  const [rows, setRows] = useState<MemberRow[]>([]);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(1);
  const [loading, setLoading] = useState(false);
  const [search, setSearch] = useState('');
  const settledSearch = useDebounced(search, 300);
  const [banning, setBanning] = useState<string | null>(null);
  const [extraAdmins, setExtraAdmins] = useState<string[] | null>(null);
  const admins = useMemo(
    () => extraAdmins ?? (Array.isArray(server.additional_admins) ? (server.additional_admins as string[]) : []),
    [extraAdmins, server.additional_admins],
  );
  const [adminRows, setAdminRows] = useState<Map<string, MemberRow>>(new Map());
  const [adminSearch, setAdminSearch] = useState('');
  const [adminSearchOpen, setAdminSearchOpen] = useState(false);
  const request = useRef(0);

  const load = useCallback(
    async (wanted: number, text: string) => {
      const ticket = ++request.current;
      setLoading(true);
      try {
        const answer = await fetchMemberPage(serverId, { page: wanted, search: text });
        if (ticket !== request.current) return;
        setRows(answer.members);
        setTotal(answer.total);
      } catch (error) {
        if (ticket === request.current) showErrorToast(t`Failed to load server members`);
        void error;
      } finally {
        if (ticket === request.current) setLoading(false);
      }
    },
    [serverId, t],
  );

  const loadAdmins = useCallback(async () => {
    try {
      const answer = await fetchMemberPage(serverId, { page: 1, limit: 100, userType: 'admins' });
      setAdminRows(new Map(answer.members.map((row) => [row.userId, row])));
    } catch (error) {
      console.warn('Looking up the administrators failed', error);
    }
  }, [serverId]);

  useEffect(() => {
    // A new search starts on page 1.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setPage(1);
    void load(1, settledSearch);
  }, [settledSearch, load]);
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (rights.isAdmin) void loadAdmins();
  }, [rights.isAdmin, loadAdmins]);

  const goTo = (next: number) => {
    setPage(next);
    void load(next, settledSearch);
  };
  const who = (row: MemberRow | undefined, fallback: string) => row?.name || fallback;

  const addAdmin = async (row: MemberRow) => {
    if (row.userId === server.ownerId) return showErrorToast(t`User is already the server owner`);
    if (admins.includes(row.userId)) return showErrorToast(t`User is already an admin`);
    try {
      await makeServerAdmin(serverId, row.userId);
      setExtraAdmins([...admins, row.userId]);
      setAdminSearch('');
      setAdminSearchOpen(false);
      await Promise.all([loadAdmins(), load(page, settledSearch)]);
      const name = row.name || row.username;
      showSuccessToast(t`${name} added as server admin`);
    } catch {
      showErrorToast(t`Failed to add server admin`);
    }
  };
  const dropAdmin = async (userId: string) => {
    try {
      await removeServerAdmin(serverId, userId);
      setExtraAdmins(admins.filter((id) => id !== userId));
      await Promise.all([loadAdmins(), load(page, settledSearch)]);
      showSuccessToast(t`Server admin removed`);
    } catch {
      showErrorToast(t`Failed to remove server admin`);
    }
  };
  const toggleAdmin = async (row: MemberRow) => {
    try {
      if (row.isAdmin) await removeServerAdmin(serverId, row.userId);
      else await makeServerAdmin(serverId, row.userId);
      setExtraAdmins(row.isAdmin ? admins.filter((id) => id !== row.userId) : [...admins, row.userId]);
      showSuccessToast(row.isAdmin ? t`Admin privileges removed successfully` : t`Admin privileges granted successfully`);
      await Promise.all([loadAdmins(), load(page, settledSearch)]);
    } catch {
      showErrorToast(t`Failed to update admin status`);
    }
  };
  const kick = async (row: MemberRow) => {
    const name = who(row, t`this member`);
    const answer = await showConfirm(t`Kick ${name}`, t`They can rejoin later with an invite.`, t`Kick`);
    if (!answer.isConfirmed) return;
    try {
      await kickServerMember(serverId, row.userId);
      setRows((current) => current.filter((item) => item.userId !== row.userId));
      showSuccessToast(t`Member has been kicked from the server`);
      void load(page, settledSearch);
    } catch {
      showErrorToast(t`Failed to kick member`);
    }
  };
  const ban = async (row: MemberRow) => {
    const name = who(row, t`User`);
    const answer = await showConfirm(t`Ban ${name}`, t`This will remove them from the server and prevent them from rejoining.`, t`Ban`);
    if (!answer.isConfirmed) return;
    setBanning(row.userId);
    try {
      await banServerMember(serverId, row.userId || row.id);
      setRows((current) => current.filter((item) => item.userId !== row.userId));
      showSuccessToast(t`User has been banned from the server`);
      void load(page, settledSearch);
    } catch {
      showErrorToast(t`Failed to ban user`);
    } finally {
      setBanning(null);
    }
  };

  const candidates = useMemo(() => {
    const text = adminSearch.trim().toLowerCase();
    if (!text) return [];
    return rows.filter(
      (row) =>
        row.userId !== server.ownerId &&
        !admins.includes(row.userId) &&
        (row.name.toLowerCase().includes(text) || row.username.toLowerCase().includes(text)),
    );
  }, [adminSearch, rows, admins, server.ownerId]);

  const ownerId = server.ownerId ?? '';
  const owner = adminRows.get(ownerId);
  const countText = total === 1 ? t`1 member` : t`${total} members`;

  return (
    <div className="sa-tab" data-testid="members-tab">
      {rights.isAdmin ? (
        <section className="sa-section" aria-labelledby="sa-admins-head" data-testid="admins-section">
          <h3 id="sa-admins-head">
            <Trans>Administrators</Trans> <span className="sa-count">{admins.length + 1}</span>
          </h3>
          <ul className="sa-list">
            <li className="sa-row" data-testid="admin-row" data-user-id={ownerId}>
              <UserAvatar user={owner ?? { id: ownerId }} size="sm" />
              <span className="sa-row__name">{owner?.name || t`Loading...`}</span>
              <span className="sa-tag">
                <Trans>Owner</Trans>
              </span>
            </li>
            {admins.map((id) => {
              const row = adminRows.get(id);
              return (
                <li key={id} className="sa-row" data-testid="admin-row" data-user-id={id}>
                  <UserAvatar user={row ?? { id }} size="sm" />
                  <span className="sa-row__name">{row?.name || t`Loading...`}</span>
                  <span className="sa-tag">
                    <Trans>Admin</Trans>
                  </span>
                  {rights.isOwner ? (
                    <button type="button" className={cx(buttonSecondary, 'sa-row__end')} onClick={() => void dropAdmin(id)}>
                      <Trans>Remove admin</Trans>
                    </button>
                  ) : null}
                </li>
              );
            })}
          </ul>
          {rights.isOwner ? (
            <div className="sa-admin-search">
              <input
                className={textField}
                type="search"
                value={adminSearch}
                placeholder={t`Search members to add as admin...`}
                aria-label={t`Search members to add as admin...`}
                onChange={(event) => {
                  setAdminSearch(event.target.value);
                  setAdminSearchOpen(true);
                }}
                onFocus={() => setAdminSearchOpen(true)}
                onBlur={() => setTimeout(() => setAdminSearchOpen(false), 150)}
                onKeyDown={(event) => {
                  if (event.key === 'Escape') {
                    event.preventDefault();
                    event.stopPropagation();
                    setAdminSearchOpen(false);
                  }
                }}
              />
              {adminSearchOpen && adminSearch.trim() ? (
                <ul className="sa-dropdown" role="listbox">
                  {candidates.length === 0 ? (
                    <li className="sa-dropdown__empty">
                      <Trans>No members found</Trans>
                    </li>
                  ) : (
                    candidates.map((row) => (
                      <li key={row.userId} role="option" aria-selected="false">
                        <button type="button" onMouseDown={(event) => event.preventDefault()} onClick={() => void addAdmin(row)}>
                          <UserAvatar user={row} size="xs" />
                          <span>{row.name || row.username}</span>
                          {row.username ? <span className="sa-muted">@{row.username}</span> : null}
                        </button>
                      </li>
                    ))
                  )}
                </ul>
              ) : null}
            </div>
          ) : null}
        </section>
      ) : null}

      <section className="sa-section" aria-labelledby="sa-members-head">
        <div className="sa-head">
          <h3 id="sa-members-head">
            <Trans>Members</Trans> <span className="sa-count">{countText}</span>
          </h3>
          <NameSearch value={search} label={t`Search members`} onChange={setSearch} />
        </div>
        <ul className="sa-list" data-testid="member-rows" aria-busy={loading}>
          {loading && rows.length === 0 ? (
            <li className="sa-row sa-row--empty">
              <Trans>Loading...</Trans>
            </li>
          ) : null}
          {!loading && rows.length === 0 ? (
            <li className="sa-row sa-row--empty">
              <Trans>No members found</Trans>
            </li>
          ) : null}
          {rows.map((row) => {
            const name = row.name || t`Unknown User`;
            const mayAct = !row.isOwner && (rights.isAdmin || rights.canKick || rights.canBan);
            return (
              <li key={row.userId} className="sa-row" data-testid="member-row" data-user-id={row.userId}>
                <UserAvatar user={row} size="sm" />
                <span className="sa-row__name">{name}</span>
                {row.username ? <span className="sa-muted">@{row.username}</span> : null}
                {row.isOwner ? (
                  <span className="sa-tag">
                    <Trans>Owner</Trans>
                  </span>
                ) : row.isAdmin ? (
                  <span className="sa-tag">
                    <Trans>Admin</Trans>
                  </span>
                ) : null}
                {mayAct ? (
                  <span className="sa-row__end">
                    {/* Only the owner appoints or deposes administrators. */}
                    {rights.isOwner ? (
                      <button
                        type="button"
                        className={cx(iconButton, row.isAdmin && 'sa-crown--on')}
                        aria-pressed={row.isAdmin}
                        aria-label={row.isAdmin ? t`Remove admin from ${name}` : t`Make ${name} an admin`}
                        title={row.isAdmin ? t`Remove admin` : t`Make admin`}
                        onClick={() => void toggleAdmin(row)}
                      >
                        <Crown size={16} aria-hidden="true" />
                      </button>
                    ) : null}
                    {rights.canKick ? (
                      <button type="button" className={iconButton} aria-label={t`Kick ${name}`} title={t`Kick`} onClick={() => void kick(row)}>
                        <LogOut size={16} aria-hidden="true" />
                      </button>
                    ) : null}
                    {rights.canBan ? (
                      <button
                        type="button"
                        className={cx(iconButton, 'sa-danger')}
                        aria-label={t`Ban ${name}`}
                        title={t`Ban`}
                        disabled={banning === row.userId}
                        onClick={() => void ban(row)}
                      >
                        <Ban size={16} aria-hidden="true" />
                      </button>
                    ) : null}
                  </span>
                ) : null}
              </li>
            );
          })}
        </ul>
        <AdminPager page={page} total={total} onPage={goTo} />
      </section>
    </div>
  );
}
