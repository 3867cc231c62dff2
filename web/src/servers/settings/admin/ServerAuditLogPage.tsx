// The audit log: who changed what, a page of ten at a time, grouped by day,
// with the search and action filter (reloaded after 400 ms of quiet) and the
// details of each entry.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Link } from 'react-router';
import { Trans, useLingui } from '@lingui/react/macro';
import { ChevronDown, RefreshCw, Search } from 'lucide-react';
import { getUsersByIds } from '../../../core/auth/index.ts';
import {
  actionLabel,
  auditDetailRows,
  fetchAuditLog,
  groupByDay,
  hasAuditDetails,
  shortId,
  type AuditEntry,
} from '../../../core/serverAdmin/index.ts';
import type { User } from '../../../core/records/index.ts';
import { buttonSecondary, cx, showErrorToast, showSuccessToast, textField, UserAvatar } from '../../../shell/ui/index.ts';
import { AdminPager } from './AdminPager.tsx';

interface Props {
  serverId: string;
  canView: boolean;
}

export default function ServerAuditLogPage({ serverId, canView }: Props) {
  const { t, i18n } = useLingui();
  const [entries, setEntries] = useState<AuditEntry[]>([]);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(1);
  const [loading, setLoading] = useState(false);
  const [search, setSearch] = useState('');
  const [action, setAction] = useState('');
  const [open, setOpen] = useState<Set<string>>(new Set());
  const [users, setUsers] = useState<Map<string, User>>(new Map());
  const looked = useRef(new Set<string>());
  const request = useRef(0);

  const load = useCallback(
    async (wanted: number, filters: { search: string; action: string }) => {
      if (!canView) return;
      const ticket = ++request.current;
      setLoading(true);
      try {
        const answer = await fetchAuditLog(serverId, { page: wanted, ...filters });
        if (ticket !== request.current) return;
        setEntries(answer.entries);
        setTotal(answer.total);
        setPage(wanted);
        const missing = [...new Set(answer.entries.map((entry) => entry.actor_id).filter((id): id is string => !!id))].filter((id) => !looked.current.has(id));
        missing.forEach((id) => looked.current.add(id));
        if (missing.length > 0) {
          const found = await getUsersByIds(missing);
          setUsers((current) => new Map([...current, ...found]));
        }
      } catch {
        if (ticket === request.current) showErrorToast(t`Failed to load audit log`);
      } finally {
        if (ticket === request.current) setLoading(false);
      }
    },
    [serverId, canView, t],
  );

  // Page 1 on open; changes of the search or the filter reload it after 400 ms of quiet.
  const opened = useRef<string | null>(null);
  useEffect(() => {
    if (opened.current !== serverId) {
      opened.current = serverId;
      void load(1, { search, action });
      return;
    }
    const timer = setTimeout(() => void load(1, { search, action }), 400);
    return () => clearTimeout(timer);
  }, [serverId, search, action, load]);

  const refresh = async () => {
    looked.current.clear();
    setUsers(new Map());
    await load(page, { search, action });
    showSuccessToast(t`Audit log refreshed`);
  };

  const actions = useMemo(() => {
    const set = new Set(entries.map((entry) => entry.action));
    if (action) set.add(action);
    return [...set].sort();
  }, [entries, action]);
  const filtering = search.trim() !== '' || action !== '';
  const groups = groupByDay(entries, new Date());

  const dayLabel = (key: string, sample: AuditEntry) => {
    if (key === 'today') return t`Today`;
    if (key === 'yesterday') return t`Yesterday`;
    if (key === 'unknown' || !sample.timestamp) return t`Unknown`;
    return i18n.date(new Date(sample.timestamp), { weekday: 'long', month: 'long', day: 'numeric' });
  };
  const actorName = (entry: AuditEntry) => {
    const card = entry.actor_id ? users.get(entry.actor_id) : undefined;
    return entry.actor_name || card?.name || entry.actor_username || card?.username || shortId(entry.actor_id) || t`Unknown`;
  };
  const label = (value: string) => (value ? actionLabel(value) : t`Unknown`);

  if (!canView) return null;
  return (
    <div className="sa-tab" data-testid="audit-log">
      {entries.length > 0 || filtering ? (
        <div className="sa-toolbar">
          <label className="sa-search">
            <Search size={14} aria-hidden="true" />
            <input className={textField} type="search" value={search} placeholder={t`Search audit log...`} aria-label={t`Search audit log`} onChange={(event) => setSearch(event.target.value)} />
          </label>
          <select className={textField} aria-label={t`Filter by action`} value={action} onChange={(event) => setAction(event.target.value)}>
            <option value="">{t`All Actions`}</option>
            {actions.map((value) => (
              <option key={value} value={value}>
                {label(value)}
              </option>
            ))}
          </select>
          <span className="sa-muted" data-testid="audit-count">
            {total} {filtering ? t`filtered` : null}
          </span>
          <button type="button" className={buttonSecondary} onClick={() => void refresh()}>
            <RefreshCw size={14} aria-hidden="true" className={cx(loading && 'sa-spin')} />
            <Trans>Refresh</Trans>
          </button>
        </div>
      ) : null}
      {entries.length === 0 && !loading ? (
        filtering ? (
          <div className="sa-empty">
            <Trans>No entries match your filter.</Trans>
          </div>
        ) : (
          <div className="sa-empty">
            <strong>
              <Trans>No activity recorded yet</Trans>
            </strong>
            <span>
              <Trans>Role changes, kicks, and bans will show up here.</Trans>
            </span>
          </div>
        )
      ) : null}
      {groups.map((group) => (
        <section key={group.key + group.entries[0]!.log_id} className="sa-section">
          <h4 className="sa-day">{dayLabel(group.key, group.entries[0]!)}</h4>
          <ul className="sa-list">
            {group.entries.map((entry) => {
              const target = entry.target_name || entry.resolved.target_user_name || entry.resolved.channel_name || entry.target_type;
              const expanded = open.has(entry.log_id);
              const name = actorName(entry);
              const card = entry.actor_id ? users.get(entry.actor_id) : undefined;
              const rows = auditDetailRows(entry, t`Yes`, t`No`);
              return (
                <li key={entry.log_id} className="sa-audit" data-testid="audit-entry" data-action={entry.action}>
                  <div className="sa-audit__line">
                    <UserAvatar user={{ id: entry.actor_id, name, avatarUrl: entry.actor_avatar || card?.avatarUrl }} size="sm" />
                    <span>
                      {entry.actor_username ? (
                        <Link to={`/profile/${entry.actor_username}`} className="sa-strong">
                          {name}
                        </Link>
                      ) : (
                        <strong>{name}</strong>
                      )}{' '}
                      <span className="sa-action">{label(entry.action).toLowerCase()}</span> {target ? <strong>{target}</strong> : null}
                    </span>
                    <time className="sa-muted sa-row__end">{entry.timestamp ? i18n.date(new Date(entry.timestamp), { hour: '2-digit', minute: '2-digit' }) : ''}</time>
                  </div>
                  {hasAuditDetails(entry) ? (
                    <button
                      type="button"
                      className="sa-link"
                      aria-expanded={expanded}
                      onClick={() =>
                        setOpen((current) => {
                          const next = new Set(current);
                          if (next.has(entry.log_id)) next.delete(entry.log_id);
                          else next.add(entry.log_id);
                          return next;
                        })
                      }
                    >
                      <ChevronDown size={14} aria-hidden="true" />
                      <Trans>View details</Trans>
                    </button>
                  ) : null}
                  {expanded ? (
                    <div className="sa-details" data-testid="audit-details">
                      {entry.reason ? (
                        <p>
                          <strong>
                            <Trans>Reason:</Trans>
                          </strong>{' '}
                          {entry.reason}
                        </p>
                      ) : null}
                      {rows.map((row, index) =>
                        row.kind === 'text' ? (
                          <pre key={index}>{row.value}</pre>
                        ) : (
                          <div key={index} className="sa-detail">
                            <span className="sa-detail__key">{row.key}</span>
                            {row.kind === 'change' ? (
                              <span>
                                {row.oldValue} → {row.newValue}
                              </span>
                            ) : row.kind === 'added' ? (
                              <span>+ {row.newValue}</span>
                            ) : row.kind === 'removed' ? (
                              <span>− {row.oldValue}</span>
                            ) : (
                              <span>{row.value}</span>
                            )}
                          </div>
                        ),
                      )}
                    </div>
                  ) : null}
                </li>
              );
            })}
          </ul>
        </section>
      ))}
      <AdminPager page={page} total={total} onPage={(next) => void load(next, { search, action })} />
    </div>
  );
}
