// The report queue: user and message reports filed by members, filtered by
// status and type, with the actions that resolve them.
import { useCallback, useEffect, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { Trans, useLingui } from '@lingui/react/macro';
import { Flag, MessageSquare, User as UserIcon } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { getUsersByIds } from '../../../core/auth/index.ts';
import type { Channel, Json, User } from '../../../core/records/index.ts';
import {
  failureMessage,
  fetchReportedMessage,
  fetchReports,
  REPORTS_PAGE_SIZE,
  resolveReport,
  shortId,
  type Report,
  type ReportAction,
} from '../../../core/serverAdmin/index.ts';
import { serverStoreState } from '../../../core/servers/index.ts';
import { buttonDanger, buttonSecondary, cx, fieldLabel, showConfirm, showErrorToast, showSuccessToast, textField, UserAvatar } from '../../../shell/ui/index.ts';

type StatusFilter = 'all' | 'pending' | 'resolved';
type TypeFilter = 'all' | 'user' | 'message';

interface Props {
  serverId: string;
  canManage: boolean;
  checking?: boolean;
}

const snapshotText = (snapshot: unknown) =>
  typeof snapshot === 'string' ? snapshot : snapshot && typeof snapshot === 'object' && typeof (snapshot as Json).content === 'string' ? ((snapshot as Json).content as string) : '';

export default function ServerReportsPage({ serverId, canManage, checking = false }: Props) {
  const { t, i18n } = useLingui();
  const navigate = useNavigate();
  const [status, setStatus] = useState<StatusFilter>('pending');
  const [type, setType] = useState<TypeFilter>('all');
  const [page, setPage] = useState(1);
  const [reports, setReports] = useState<Report[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [users, setUsers] = useState<Map<string, User>>(new Map());
  const [messages, setMessages] = useState<Map<string, Json>>(new Map());
  const [notes, setNotes] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState<string | null>(null);
  const { serverChannels } = useSnapshot(serverStoreState);

  useEffect(() => {
    if (!checking && !canManage) navigate('/dashboard');
  }, [checking, canManage, navigate]);

  const load = useCallback(async () => {
    if (!canManage) return;
    setLoading(true);
    try {
      const answer = await fetchReports(serverId, { page, status, type });
      setReports(answer.reports);
      setTotal(answer.total);
      // One batch of user cards per page; the reported messages in parallel.
      const ids = [...new Set(answer.reports.flatMap((report) => [report.reporter_id, report.target_user_id, report.resolved_by]).filter(Boolean))];
      const lookups: Promise<unknown>[] = [getUsersByIds(ids).then((found) => setUsers((current) => new Map([...current, ...found])))];
      for (const report of answer.reports) {
        if (report.report_type !== 'message' || !report.target_channel_id || !report.target_message_id) continue;
        lookups.push(
          fetchReportedMessage(report.target_channel_id, report.target_message_id)
            .then((message) => setMessages((current) => new Map(current).set(report.report_id, message)))
            .catch(() => setMessages((current) => new Map(current).set(report.report_id, { missing: true }))),
        );
      }
      await Promise.allSettled(lookups);
    } catch (error) {
      showErrorToast(failureMessage(error, t`Failed to load reports`));
    } finally {
      setLoading(false);
    }
  }, [serverId, canManage, page, status, type, t]);
  useEffect(() => {
    // Its state changes come after the requests' answers.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load();
  }, [load]);

  if (checking || !canManage) return null;

  const nameOf = (id: string) => {
    const user = users.get(id);
    return user?.name || user?.username || shortId(id) || t`Unknown`;
  };
  const person = (id: string) => {
    const user = users.get(id);
    const name = nameOf(id);
    return (
      <span className="sa-person">
        <UserAvatar user={user ?? { id }} size="xs" />
        {user?.username ? <Link to={`/profile/${user.username}`}>{name}</Link> : <span>{name}</span>}
      </span>
    );
  };

  const act = async (report: Report, action: ReportAction) => {
    const who = users.get(report.target_user_id)?.name || t`this member`;
    const ask: Partial<Record<ReportAction, [string, string, string]>> = {
      kick: [t`Kick member`, t`${who} will be removed from the server. They can rejoin with an invite.`, t`Kick`],
      ban: [t`Ban member`, t`${who} will be removed from the server and can't rejoin.`, t`Ban`],
      delete_message: [t`Delete message`, t`The reported message will be deleted for everyone.`, t`Delete message`],
    };
    const question = ask[action];
    if (question) {
      const answer = await showConfirm(question[0], question[1], question[2]);
      if (!answer.isConfirmed) return;
    }
    setBusy(report.report_id);
    try {
      await resolveReport(serverId, report.report_id, action, notes[report.report_id] ?? '');
      showSuccessToast(action === 'dismiss' ? t`Report dismissed` : t`Report resolved`);
      setReports((current) => current.filter((item) => item.report_id !== report.report_id));
      setTotal((current) => Math.max(0, current - 1));
      setNotes((current) => {
        const next = { ...current };
        delete next[report.report_id];
        return next;
      });
    } catch (error) {
      showErrorToast(failureMessage(error, t`Failed to resolve report`));
    } finally {
      setBusy(null);
    }
  };

  const filtered = status !== 'all' || type !== 'all';
  const totalPages = Math.max(1, Math.ceil(total / REPORTS_PAGE_SIZE));
  const plural = total === 1 ? '' : 's';
  const totalReports = total;
  const channelName = (id: string) => ((serverChannels[serverId] ?? []) as Channel[]).find((channel) => channel.id === id)?.name;
  const when = (iso: string | null) => (iso ? i18n.date(new Date(iso), { dateStyle: 'short', timeStyle: 'short' }) : t`Unknown`);

  return (
    <div className="sa-tab" data-testid="reports">
      <div className="sa-toolbar">
        <label>
          <span className={fieldLabel}>
            <Trans>Status</Trans>
          </span>
          <select className={textField} value={status} onChange={(event) => (setStatus(event.target.value as StatusFilter), setPage(1))}>
            <option value="all">{t`All`}</option>
            <option value="pending">{t`Pending`}</option>
            <option value="resolved">{t`Resolved`}</option>
          </select>
        </label>
        <label>
          <span className={fieldLabel}>
            <Trans>Type</Trans>
          </span>
          <select className={textField} value={type} onChange={(event) => (setType(event.target.value as TypeFilter), setPage(1))}>
            <option value="all">{t`All`}</option>
            <option value="user">{t`User`}</option>
            <option value="message">{t`Message`}</option>
          </select>
        </label>
        <span className="sa-muted sa-row__end" data-testid="reports-total">
          <Trans>
            {totalReports} report{plural}
          </Trans>
        </span>
      </div>
      {reports.length === 0 && !loading ? (
        <div className="sa-empty">
          {filtered ? <Trans>No reports match these filters. Try adjusting your selection.</Trans> : <Trans>No reports to review. When users submit reports, they will appear here.</Trans>}
        </div>
      ) : null}
      <ul className="sa-reports">
        {reports.map((report) => {
          const reportType = report.report_type;
          const fetched = messages.get(report.report_id);
          const snapshot = snapshotText(report.message_snapshot);
          const attachments = fetched && Array.isArray(fetched.attachments) ? fetched.attachments.length : 0;
          const attachmentPlural = attachments > 1 ? 's' : '';
          const running = busy === report.report_id;
          return (
            <li key={report.report_id} className="sa-report" data-testid="report-card" data-report-id={report.report_id}>
              <div className="sa-report__head">
                {reportType === 'message' ? <MessageSquare size={16} aria-hidden="true" /> : <UserIcon size={16} aria-hidden="true" />}
                <strong>{t`${reportType} report`}</strong>
                <span className={cx('sa-tag', report.status === 'pending' && 'sa-tag--warn')}>{report.status === 'pending' ? t`Pending` : t`Resolved`}</span>
                <span className="sa-tag">
                  <Flag size={12} aria-hidden="true" /> {report.reason}
                </span>
                {reportType === 'message' && report.target_channel_id ? <span className="sa-muted">#{channelName(report.target_channel_id) ?? ''}</span> : null}
                <time className="sa-muted sa-row__end">{when(report.timestamp)}</time>
              </div>
              <div className="sa-report__people">
                <div>
                  <span className={fieldLabel}>
                    <Trans>Reporter</Trans>
                  </span>
                  {report.reporter_id ? person(report.reporter_id) : t`Unknown`}
                </div>
                <div>
                  <span className={fieldLabel}>
                    <Trans>Target</Trans>
                  </span>
                  {report.target_user_id ? person(report.target_user_id) : t`Unknown`}
                </div>
              </div>
              {report.description ? (
                <div>
                  <span className={fieldLabel}>
                    <Trans>Description</Trans>
                  </span>
                  <p>{report.description}</p>
                </div>
              ) : null}
              {reportType === 'message' ? (
                <div className="sa-quote" data-testid="reported-message">
                  <span className={fieldLabel}>
                    <Trans>Reported Message</Trans>
                  </span>
                  {fetched && !fetched.missing ? (
                    <>
                      <div className="sa-muted">
                        {typeof fetched.senderName === 'string' ? fetched.senderName : ''} · {typeof fetched.createdAt === 'string' ? when(fetched.createdAt) : ''}
                      </div>
                      <p>{typeof fetched.content === 'string' && fetched.content ? fetched.content : t`(no text content)`}</p>
                      {attachments > 0 ? <p className="sa-muted">{t`+ ${attachments} attachment${attachmentPlural}`}</p> : null}
                    </>
                  ) : snapshot ? (
                    <p>{snapshot}</p>
                  ) : (
                    <p className="sa-muted">
                      <Trans>Loading message...</Trans>
                    </p>
                  )}
                </div>
              ) : null}
              {report.status === 'pending' ? (
                <div className="sa-report__actions">
                  <input
                    className={textField}
                    value={notes[report.report_id] ?? ''}
                    placeholder={t`Resolution note (optional)`}
                    aria-label={t`Resolution note`}
                    onChange={(event) => setNotes((current) => ({ ...current, [report.report_id]: event.target.value }))}
                  />
                  <button type="button" className={buttonSecondary} disabled={running} onClick={() => void act(report, 'dismiss')}>
                    <Trans>Dismiss</Trans>
                  </button>
                  <button type="button" className={buttonSecondary} disabled={running} onClick={() => void act(report, 'warn')}>
                    <Trans>Warn</Trans>
                  </button>
                  {reportType === 'message' ? (
                    <button type="button" className={buttonDanger} disabled={running} onClick={() => void act(report, 'delete_message')}>
                      <Trans>Delete Message</Trans>
                    </button>
                  ) : null}
                  <button type="button" className={buttonDanger} disabled={running} onClick={() => void act(report, 'kick')}>
                    <Trans>Kick</Trans>
                  </button>
                  <button type="button" className={buttonDanger} disabled={running} onClick={() => void act(report, 'ban')}>
                    <Trans>Ban</Trans>
                  </button>
                </div>
              ) : (
                <p className="sa-muted">
                  <Trans>Resolved</Trans>
                  {report.resolution_action ? ` — ${report.resolution_action}` : ''} <Trans>by</Trans> {report.resolved_by ? nameOf(report.resolved_by) : t`Unknown`} · {when(report.resolved_at)}
                  {report.resolution_note ? ` · ${report.resolution_note}` : ''}
                </p>
              )}
            </li>
          );
        })}
      </ul>
      {totalPages > 1 ? (
        <div className="sa-pager">
          <button type="button" className={buttonSecondary} disabled={page <= 1} onClick={() => setPage(page - 1)}>
            <Trans>Previous</Trans>
          </button>
          <span>
            <Trans>
              Page {page} of {totalPages}
            </Trans>
          </span>
          <button type="button" className={buttonSecondary} disabled={page >= totalPages} onClick={() => setPage(page + 1)}>
            <Trans>Next</Trans>
          </button>
        </div>
      ) : null}
    </div>
  );
}
