// Automatic moderation: the configuration (blocked words, spam and link
// detection, exemptions, the response and the log channel) and the log of
// what it caught.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { Link } from 'react-router';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { getUsersByIds } from '../../../core/auth/index.ts';
import type { Channel, User } from '../../../core/records/index.ts';
import {
  AUTOMOD_DEFAULTS,
  failureMessage,
  fetchAutomodConfig,
  fetchAutomodLogs,
  fetchServerRoleList,
  saveAutomodConfig,
  shortId,
  splitBlockedWords,
  type AutomodConfig,
  type AutomodLogEntry,
} from '../../../core/serverAdmin/index.ts';
import { serverStoreState } from '../../../core/servers/index.ts';
import { buttonPrimary, chip, chipAccent, cx, fieldHint, fieldLabel, showErrorToast, showSuccessToast, textArea, textField, Toggle, UserAvatar } from '../../../shell/ui/index.ts';
import { AdminPager } from './AdminPager.tsx';

interface Props {
  serverId: string;
  canManage: boolean;
  /** The permission check has not settled yet. */
  checking?: boolean;
}

const isText = (channel: Channel) => channel.type === 'text' || !channel.type;

export default function ServerAutomodPage({ serverId, canManage, checking = false }: Props) {
  const { t, i18n } = useLingui();
  const [tab, setTab] = useState<'config' | 'logs'>('config');
  const [config, setConfig] = useState<AutomodConfig>(AUTOMOD_DEFAULTS);
  const [words, setWords] = useState('');
  const [loadingConfig, setLoadingConfig] = useState(false);
  const [saving, setSaving] = useState(false);
  const [roles, setRoles] = useState<{ id: string; name: string }[]>([]);
  const [logs, setLogs] = useState<AutomodLogEntry[]>([]);
  const [logTotal, setLogTotal] = useState(0);
  const [logPage, setLogPage] = useState(1);
  const [users, setUsers] = useState<Map<string, User>>(new Map());
  const [openPreview, setOpenPreview] = useState<string | null>(null);
  const { serverChannels } = useSnapshot(serverStoreState);
  const channels = useMemo(() => ((serverChannels[serverId] ?? []) as Channel[]).filter(isText), [serverChannels, serverId]);

  useEffect(() => {
    if (!canManage || tab !== 'config') return;
    let alive = true;
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setLoadingConfig(true);
    fetchAutomodConfig(serverId)
      .then((loaded) => {
        if (!alive) return;
        setConfig(loaded);
        setWords(loaded.blocked_words.join(', '));
      })
      .catch(() => alive && showErrorToast(t`Failed to load automod configuration`))
      .finally(() => alive && setLoadingConfig(false));
    fetchServerRoleList(serverId)
      .then((list) => alive && setRoles(list.filter((role) => role.name !== '@everyone')))
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, [serverId, canManage, tab, t]);

  const loadLogs = useCallback(
    async (page: number) => {
      try {
        const answer = await fetchAutomodLogs(serverId, page);
        setLogs(answer.logs);
        setLogTotal(answer.total);
        setLogPage(page);
        const ids = [...new Set(answer.logs.map((log) => log.user_id).filter(Boolean))];
        if (ids.length > 0) {
          const found = await getUsersByIds(ids);
          setUsers((current) => new Map([...current, ...found]));
        }
      } catch {
        showErrorToast(t`Failed to load automod logs`);
      }
    },
    [serverId, t],
  );
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (canManage && tab === 'logs') void loadLogs(1);
  }, [canManage, tab, loadLogs]);

  if (checking) return null;
  if (!canManage) {
    return (
      <div className="sa-empty" role="alert">
        <strong>
          <Trans>Access Denied</Trans>
        </strong>
        <span>{t`You do not have permission to manage automod in this server`}</span>
      </div>
    );
  }

  const set = <K extends keyof AutomodConfig>(key: K, value: AutomodConfig[K]) => setConfig((current) => ({ ...current, [key]: value }));
  const toggleIn = (key: 'exempt_roles' | 'exempt_channels', id: string) =>
    setConfig((current) => ({ ...current, [key]: current[key].includes(id) ? current[key].filter((item) => item !== id) : [...current[key], id] }));

  const save = async () => {
    setSaving(true);
    const next = { ...config, blocked_words: splitBlockedWords(words) };
    try {
      await saveAutomodConfig(serverId, next);
      setConfig(next);
      showSuccessToast(t`Automod configuration saved`);
    } catch (error) {
      showErrorToast(failureMessage(error, t`Failed to save configuration`));
    } finally {
      setSaving(false);
    }
  };
  const nameOfChannel = (id: string) => ((serverChannels[serverId] ?? []) as Channel[]).find((channel) => channel.id === id)?.name;

  return (
    <div className="sa-tab" data-testid="automod">
      <div role="tablist" className="sa-tabs">
        <button type="button" role="tab" aria-selected={tab === 'config'} onClick={() => setTab('config')}>
          <Trans>Configuration</Trans>
        </button>
        <button type="button" role="tab" aria-selected={tab === 'logs'} onClick={() => setTab('logs')}>
          <Trans>Logs</Trans>
        </button>
      </div>
      {tab === 'config' ? (
        loadingConfig ? (
          <p className="sa-muted">
            <Trans>Loading configuration...</Trans>
          </p>
        ) : (
          <>
            <section className="sa-section">
              <SwitchRow
                label={t`Enable AutoMod`}
                hint={config.enabled ? t`AutoMod is active and protecting your server` : t`AutoMod is currently disabled`}
                checked={config.enabled}
                onChange={(value) => set('enabled', value)}
              />
            </section>
            <section className="sa-section">
              <h3>
                <Trans>Detection Rules</Trans>
              </h3>
              <label className="sa-field">
                <span className={fieldLabel}>
                  <Trans>Blocked Words</Trans>
                </span>
                <span className={fieldHint}>
                  <Trans>Comma-separated list of words to block</Trans>
                </span>
                <textarea className={textArea} rows={3} value={words} placeholder={t`bad, words, here`} onChange={(event) => setWords(event.target.value)} />
              </label>
              <SwitchRow
                label={t`Spam Detection`}
                hint={<Trans>Detect repeated messages and message flooding</Trans>}
                checked={config.spam_detection_enabled}
                onChange={(value) => set('spam_detection_enabled', value)}
              />
              <SwitchRow label={t`URL Detection`} hint={<Trans>Block or flag messages containing URLs</Trans>} checked={config.url_filter_enabled} onChange={(value) => set('url_filter_enabled', value)} />
            </section>
            <section className="sa-section">
              <h3>
                <Trans>Exemptions</Trans>
              </h3>
              <span className={fieldLabel}>
                <Trans>Exempt Roles</Trans>
              </span>
              <p className={fieldHint}>
                <Trans>Members with these roles will bypass automod</Trans>
              </p>
              <ExemptChips none={t`No roles found`} items={roles.map((role) => [role.id, role.name])} chosen={config.exempt_roles} onToggle={(id) => toggleIn('exempt_roles', id)} />
              <span className={fieldLabel}>
                <Trans>Exempt Channels</Trans>
              </span>
              <p className={fieldHint}>
                <Trans>Messages in these channels will bypass automod</Trans>
              </p>
              <ExemptChips none={t`No channels found`} items={channels.map((channel) => [channel.id, `#${channel.name}`])} chosen={config.exempt_channels} onToggle={(id) => toggleIn('exempt_channels', id)} />
            </section>
            <section className="sa-section">
              <h3>
                <Trans>Response</Trans>
              </h3>
              <label className="sa-field">
                <span className={fieldLabel}>
                  <Trans>Action</Trans>
                </span>
                <span className={fieldHint}>
                  <Trans>What to do when a rule is triggered</Trans>
                </span>
                <select className={textField} value={config.action} onChange={(event) => set('action', event.target.value === 'log' ? 'log' : 'block')}>
                  <option value="block">{t`Block message`}</option>
                  <option value="log">{t`Log only`}</option>
                </select>
              </label>
              <label className="sa-field">
                <span className={fieldLabel}>
                  <Trans>Log Channel</Trans>
                </span>
                <span className={fieldHint}>
                  <Trans>Channel where automod actions are logged</Trans>
                </span>
                <select className={textField} value={config.log_channel_id} onChange={(event) => set('log_channel_id', event.target.value)}>
                  <option value="">{t`None`}</option>
                  {channels.map((channel) => (
                    <option key={channel.id} value={channel.id}>
                      # {channel.name}
                    </option>
                  ))}
                </select>
              </label>
            </section>
            <button type="button" className={buttonPrimary} disabled={saving} onClick={() => void save()}>
              {saving ? t`Saving...` : t`Save Changes`}
            </button>
          </>
        )
      ) : (
        <section className="sa-section" data-testid="automod-logs">
          {logs.length === 0 ? (
            <div className="sa-empty">
              <strong>
                <Trans>All clear</Trans>
              </strong>
              <span>
                <Trans>Entries will appear here when rules are triggered.</Trans>
              </span>
            </div>
          ) : (
            <ul className="sa-list">
              {logs.map((log) => {
                const user = users.get(log.user_id);
                const name = user?.name || user?.username || shortId(log.user_id) || t`Unknown`;
                const channelName = nameOfChannel(log.channel_id);
                return (
                  <li key={log.log_id} className="sa-audit" data-testid="automod-log">
                    <div className="sa-audit__line">
                      <UserAvatar user={user ?? { id: log.user_id }} size="sm" />
                      {user?.username ? <Link to={`/profile/${user.username}`}>{name}</Link> : <strong>{name}</strong>}
                      <span className={cx('sa-tag', log.action === 'block' && 'sa-tag--danger')}>{log.action === 'block' ? t`Blocked` : t`Logged`}</span>
                      {channelName ? (
                        <span className="sa-muted">
                          <Trans>
                            in <span className="sa-strong">#{channelName}</span>
                          </Trans>
                        </span>
                      ) : null}
                      <time className="sa-muted sa-row__end">{log.timestamp ? i18n.date(new Date(log.timestamp), { dateStyle: 'short', timeStyle: 'short' }) : ''}</time>
                    </div>
                    {log.reason && log.reason.length < 60 ? <p className="sa-muted">{log.reason}</p> : null}
                    {log.matched ? (
                      <p>
                        <Trans>matched</Trans> <code>{log.matched}</code>
                      </p>
                    ) : null}
                    {log.message_preview ? (
                      <>
                        <button type="button" className="sa-link" aria-expanded={openPreview === log.log_id} onClick={() => setOpenPreview(openPreview === log.log_id ? null : log.log_id)}>
                          <Trans>View message</Trans>
                        </button>
                        {openPreview === log.log_id ? <pre className="sa-details">{log.message_preview}</pre> : null}
                      </>
                    ) : null}
                  </li>
                );
              })}
            </ul>
          )}
          <AdminPager page={logPage} total={logTotal} onPage={(page) => void loadLogs(page)} />
        </section>
      )}
    </div>
  );
}

function SwitchRow({ label, hint, checked, onChange }: { label: string; hint: ReactNode; checked: boolean; onChange: (value: boolean) => void }) {
  return (
    <div className="sa-switch-row">
      <div>
        <strong>{label}</strong>
        <p className={fieldHint}>{hint}</p>
      </div>
      <Toggle checked={checked} label={label} onChange={onChange} />
    </div>
  );
}

/** Pressable chips, `[id, text]`, for the roles or channels that bypass the rules. */
function ExemptChips({ none, items, chosen, onToggle }: { none: string; items: [string, string][]; chosen: readonly string[]; onToggle: (id: string) => void }) {
  return (
    <div className="sa-chips">
      {items.length === 0 ? <span className="sa-muted">{none}</span> : null}
      {items.map(([id, text]) => (
        <button key={id} type="button" className={chosen.includes(id) ? chipAccent : chip} aria-pressed={chosen.includes(id)} onClick={() => onToggle(id)}>
          {text}
        </button>
      ))}
    </div>
  );
}
