// The "Notifications" tab: muting the server, the user's level for it, each
// channel's own level grouped by category, and for administrators and the
// owner the defaults new members start with.
import { useEffect, useMemo, useRef, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { ChevronDown } from 'lucide-react';
import { useSnapshot } from 'valtio';
import {
  isServerMuted,
  loadAdminDefaults,
  loadServerNotificationLevel,
  muteServer,
  notificationState,
  setServerNotificationLevel,
  updateAdminDefaults,
  updateChannelNotificationLevel,
  type AdminDefaults,
  type ChannelNotificationLevel,
  type NotificationLevel,
} from '../../core/notifications/index.ts';
import type { Category, Channel } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { ChannelKindIcon } from '../../conversations/channel/ChannelHeader.tsx';
import { buttonSecondary, cx, fieldHint, menuItem, menuPanel, showErrorToast, showSuccessToast, textField, Toggle } from '../../shell/ui/index.ts';

const LARGE_SERVER = 250;

/** Channels by group: "Uncategorized" first (no, "uncategorized" or an unknown category), then each category with channels. */
export function notificationGroups(channels: readonly Channel[], categories: readonly Category[]): { id: string; name: string | null; channels: Channel[] }[] {
  const known = new Set(categories.map((category) => category.id));
  const loose = channels.filter((channel) => !channel.categoryId || channel.categoryId === 'uncategorized' || !known.has(channel.categoryId));
  const groups = categories.map((category) => ({ id: category.id, name: category.name, channels: channels.filter((channel) => channel.categoryId === category.id) }));
  return [...(loose.length ? [{ id: 'uncategorized', name: null, channels: loose }] : []), ...groups.filter((group) => group.channels.length > 0)];
}

export function NotificationsTab({ serverId, isAdmin, isOwner }: { serverId: string; isAdmin: boolean; isOwner: boolean }) {
  const { t: tr } = useLingui();
  const notes = useSnapshot(notificationState);
  const { serverChannels, serverCategories } = useSnapshot(serverStoreState);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [muteMenu, setMuteMenu] = useState(false);
  const [closed, setClosed] = useState<Record<string, boolean>>({});
  const [defaults, setDefaults] = useState<AdminDefaults | null>(null);
  const muteRef = useRef<HTMLDivElement>(null);
  const showDefaults = isAdmin || isOwner;

  useEffect(() => {
    let alive = true;
    (async () => {
      const level = await loadServerNotificationLevel(serverId);
      if (showDefaults) await loadAdminDefaults([serverId]);
      if (!alive) return;
      if (!level.success) setFailed(true);
      setLoading(false);
    })().catch(() => {
      if (alive) {
        setFailed(true);
        setLoading(false);
      }
    });
    return () => {
      alive = false;
    };
  }, [serverId, showDefaults]);

  useEffect(() => {
    if (!muteMenu) return;
    const onPress = (event: MouseEvent) => {
      if (!muteRef.current?.contains(event.target as Node)) setMuteMenu(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        setMuteMenu(false);
      }
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey, true);
    };
  }, [muteMenu]);

  const channels = useMemo(() => (serverChannels[serverId] ?? []) as Channel[], [serverChannels, serverId]);
  const groups = useMemo(() => notificationGroups(channels, (serverCategories[serverId] ?? []) as Category[]), [channels, serverCategories, serverId]);

  if (loading) return <p className={fieldHint}>{tr`Loading notification settings…`}</p>;
  if (failed) return <p role="alert">{tr`Failed to load notification settings`}</p>;

  const muted = isServerMuted(serverId) && Boolean(notes.serverMuteExpiry[serverId]);
  const serverLevel: ChannelNotificationLevel = notes.serverPreferences[serverId] ?? 'inherit';
  const stored: AdminDefaults = notes.adminDefaults[serverId] ?? {};
  const shown: AdminDefaults = defaults ?? stored;
  const memberCount = notes.serverMemberCounts[serverId] ?? 0;

  const run = async (work: () => Promise<{ success: boolean; error?: string }>, fallback: string, success?: string) => {
    setBusy(true);
    const result = await work();
    setBusy(false);
    if (!result.success) showErrorToast(('error' in result && result.error) || fallback);
    else if (success) showSuccessToast(success);
    return result.success;
  };

  const mute = (duration: string) => {
    setMuteMenu(false);
    void run(() => muteServer(serverId, duration), t`Failed to mute server`, duration === 'unmute' ? t`Server unmuted` : t`Server muted`);
  };

  const changeDefaults = async (changes: Partial<AdminDefaults>) => {
    setDefaults({ ...shown, ...changes });
    setBusy(true);
    const result = await updateAdminDefaults(serverId, changes);
    setBusy(false);
    if (!result.success) {
      showErrorToast(result.error || t`Failed to update server defaults`);
      setDefaults(null);
    } else setDefaults(null);
  };

  const durations: [string, string][] = [
    ['15m', tr`15 minutes`],
    ['1h', tr`1 hour`],
    ['3h', tr`3 hours`],
    ['8h', tr`8 hours`],
    ['24h', tr`24 hours`],
    ['permanent', tr`Until I unmute`],
  ];
  const levels: [ChannelNotificationLevel, string][] = [
    ['inherit', tr`Use Global Default`],
    ['all', tr`All Messages`],
    ['mentions', tr`Only @mentions`],
    ['nothing', tr`Nothing`],
  ];
  const channelLevels: [ChannelNotificationLevel, string][] = [
    ['inherit', tr`Default`],
    ['all', tr`All`],
    ['mentions', tr`@mentions`],
    ['nothing', tr`Muted`],
  ];

  return (
    <div className="ss-notifications" data-testid="notifications-tab">
      {memberCount > LARGE_SERVER ? <p className="ss-notice">{tr`Large server (${memberCount} members) — defaults to @mentions only.`}</p> : null}
      <section className="ss-section">
        <h3>
          <Trans>You</Trans>
        </h3>
        <div className="ss-switch">
          <div>
            <strong>
              <Trans>Mute server</Trans>
            </strong>
            <span className={fieldHint}>{muted ? tr`This server is muted. Nothing from it will notify you.` : tr`Silence every notification from this server for a while.`}</span>
          </div>
          {muted ? (
            <button type="button" className={buttonSecondary} disabled={busy} onClick={() => mute('unmute')}>
              <Trans>Unmute</Trans>
            </button>
          ) : (
            <div className="ss-mute" ref={muteRef}>
              <button type="button" className={buttonSecondary} disabled={busy} aria-haspopup="menu" aria-expanded={muteMenu} onClick={() => setMuteMenu((open) => !open)}>
                <Trans>Mute</Trans>
              </button>
              {muteMenu ? (
                <div role="menu" className={cx(menuPanel, 'ss-mute__menu')}>
                  {durations.map(([value, label]) => (
                    <button key={value} type="button" role="menuitem" className={menuItem} onClick={() => mute(value)}>
                      {label}
                    </button>
                  ))}
                </div>
              ) : null}
            </div>
          )}
        </div>
        <label className="ss-field">
          <strong>
            <Trans>Notify me about</Trans>
          </strong>
          <span className={fieldHint}>
            <Trans>Your level for this server. Channels below can change it.</Trans>
          </span>
          <select
            className={textField}
            aria-label={tr`Your notification level for this server`}
            value={serverLevel}
            disabled={busy}
            onChange={(event) => void run(() => setServerNotificationLevel(serverId, event.target.value as ChannelNotificationLevel), t`Failed to update notification level`)}
          >
            {levels.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
      </section>
      <section className="ss-section">
        <h3>
          <Trans>Channel overrides</Trans>
        </h3>
        {channels.length === 0 ? <p className={fieldHint}>{tr`No channels found`}</p> : null}
        {groups.map((group) => {
          const overridden = group.channels.filter((channel) => (notes.channelPreferences[channel.id] ?? 'inherit') !== 'inherit').length;
          const count = group.channels.length;
          const open = !closed[group.id];
          return (
            <div key={group.id} className="ss-ngroup">
              <button type="button" className="ss-ngroup__head" aria-expanded={open} onClick={() => setClosed((old) => ({ ...old, [group.id]: open }))}>
                <ChevronDown size={12} aria-hidden="true" className={cx('srv-group__chevron', !open && 'srv-group__chevron--collapsed')} />
                <span>{group.name ?? tr`Uncategorized`}</span>
                <span className={fieldHint}>{overridden > 0 ? tr`${overridden} changed · ${count} channels` : tr`${count} channels`}</span>
              </button>
              {open
                ? group.channels.map((channel) => {
                    const channelName = channel.name;
                    return (
                      <div key={channel.id} className="ss-nchannel">
                        <ChannelKindIcon type={channel.type} />
                        <span>{channel.name}</span>
                        <select
                          className={textField}
                          aria-label={tr`Notifications for #${channelName}`}
                          value={notes.channelPreferences[channel.id] ?? 'inherit'}
                          disabled={busy}
                          onChange={(event) =>
                            void run(() => updateChannelNotificationLevel(channel.id, event.target.value as ChannelNotificationLevel), t`Failed to update channel notification level`)
                          }
                        >
                          {channelLevels.map(([value, label]) => (
                            <option key={value} value={value}>
                              {label}
                            </option>
                          ))}
                        </select>
                      </div>
                    );
                  })
                : null}
            </div>
          );
        })}
      </section>
      {showDefaults ? (
        <section className="ss-section" data-testid="admin-defaults">
          <h3>
            <Trans>Server defaults · admins</Trans>
          </h3>
          <label className="ss-field">
            <strong>
              <Trans>Default notification level</Trans>
            </strong>
            <span className={fieldHint}>
              <Trans>What new members start with.</Trans>
            </span>
            <select className={textField} value={shown.defaultLevel ?? 'mentions'} disabled={busy} onChange={(event) => void changeDefaults({ defaultLevel: event.target.value as NotificationLevel })}>
              <option value="all">{tr`All Messages`}</option>
              <option value="mentions">{tr`Only @mentions`}</option>
              <option value="nothing">{tr`Nothing`}</option>
            </select>
          </label>
          <div className="ss-switch">
            <div>
              <strong>
                <Trans>Suppress @everyone and @here</Trans>
              </strong>
              <span className={fieldHint}>
                <Trans>They still appear in chat, but don't notify anyone.</Trans>
              </span>
            </div>
            <Toggle checked={shown.suppressEveryone === true} disabled={busy} onChange={(value) => void changeDefaults({ suppressEveryone: value })} label={tr`Suppress @everyone and @here`} />
          </div>
          <div className="ss-switch">
            <div>
              <strong>
                <Trans>Suppress role mentions</Trans>
              </strong>
              <span className={fieldHint}>
                <Trans>@role mentions stop notifying the members who hold the role.</Trans>
              </span>
            </div>
            <Toggle checked={shown.suppressRoles === true} disabled={busy} onChange={(value) => void changeDefaults({ suppressRoles: value })} label={tr`Suppress role mentions`} />
          </div>
        </section>
      ) : null}
    </div>
  );
}
