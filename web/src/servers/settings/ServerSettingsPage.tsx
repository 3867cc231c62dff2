// The full-screen settings of one server: the navigation of the tabs the
// user's rights allow (limited mode: only their own notifications), the
// search of the navigation, and the selected tab with its title and lead.
// A tab with unsaved changes keeps the user from leaving it (switching tab,
// closing or Escape nudge its unsaved bar instead). On narrow screens the
// tab list and the tab are separate screens.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate, useParams, useSearchParams } from 'react-router';
import { Trans, useLingui } from '@lingui/react/macro';
import { ArrowLeft, X } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { computeServerPermissions, PERMISSIONS, permissionState, useHasPermission } from '../../core/permissions/index.ts';
import type { Channel, Server } from '../../core/records/index.ts';
import { getServerById, serverStoreState } from '../../core/servers/index.ts';
import { useMediaQuery } from '../../shell/layout/useMediaQuery.ts';
import { buttonSecondary, cx, iconButton, ServerIcon, textField } from '../../shell/ui/index.ts';
import { CleanServerBotSettings } from '../bots/index.ts';
import { CustomizationTab } from './CustomizationTab.tsx';
import { EmojiTab, StickersTab } from './ExpressionTabs.tsx';
import { InvitesTab } from './InvitesTab.tsx';
import { NotificationsTab } from './NotificationsTab.tsx';
import { TagsTab } from './TagsTab.tsx';
import { VisibilityTab } from './VisibilityTab.tsx';
import { OverviewTab } from './OverviewTab.tsx';
import { RolesPanel } from './roles/RolesPanel.tsx';
import { BansTab } from './admin/BansTab.tsx';
import { MembersTab } from './admin/MembersTab.tsx';
import { ModerationSettings } from './admin/ModerationSettings.tsx';
import { PendingTab } from './admin/PendingTab.tsx';
import { RulesScreeningSettings } from './admin/RulesScreeningSettings.tsx';
import './admin/admin.css';
import { WebhooksTab } from './WebhooksTab.tsx';
import { groupTabs, initialTab, isLimitedMode, settingsRights, visibleTabs, type GroupId, type TabDef } from './tabs.ts';
import './settings.css';
import './look.css';

const NARROW_QUERY = '(max-width: 767.98px)';

// The moderation pages load when first opened.
const ServerAuditLogPage = lazy(() => import('./admin/ServerAuditLogPage.tsx'));
const ServerAutomodPage = lazy(() => import('./admin/ServerAutomodPage.tsx'));
const ServerReportsPage = lazy(() => import('./admin/ServerReportsPage.tsx'));

function useServer(serverId: string): { server: Server | null; error: string | null; loading: boolean } {
  const { servers } = useSnapshot(serverStoreState);
  const stored = (servers as Server[]).find((server) => server.id === serverId) ?? null;
  const [fetched, setFetched] = useState<{ id: string; server: Server | null; failed: boolean } | null>(null);
  useEffect(() => {
    if (stored) return;
    let alive = true;
    getServerById(serverId)
      .then((server) => alive && setFetched({ id: serverId, server, failed: false }))
      .catch(() => alive && setFetched({ id: serverId, server: null, failed: true }));
    return () => {
      alive = false;
    };
  }, [serverId, stored]);
  if (stored) return { server: stored, error: null, loading: false };
  if (!fetched || fetched.id !== serverId) return { server: null, error: null, loading: true };
  return { server: fetched.server, error: fetched.failed ? 'load' : fetched.server ? null : 'missing', loading: false };
}

export default function ServerSettingsPage() {
  const { serverId = '' } = useParams();
  const navigate = useNavigate();
  const location = useLocation();
  const [query] = useSearchParams();
  const { t, i18n } = useLingui();
  const { user } = useSnapshot(authState);
  const { server, error, loading } = useServer(serverId);
  const userId = user ? user.$id || user.id : '';
  // The rights are known once the server's permission seed and the user are here (before, every set reads 0).
  const { permissionSeeds } = useSnapshot(permissionState);
  const seed = permissionSeeds[serverId];
  const serverSet = useMemo(() => (seed && userId ? computeServerPermissions(serverId).serverPermissions : 0), [seed, userId, serverId]);
  const manageServerHook = useHasPermission(serverId, PERMISSIONS.MANAGE_SERVER);
  const isOwner = !!server && !!userId && server.ownerId === userId;
  const rights = useMemo(
    () => settingsRights(serverSet, isOwner, !manageServerHook.isLoading && manageServerHook.can),
    [serverSet, isOwner, manageServerHook.isLoading, manageServerHook.can],
  );
  const limited = isLimitedMode(rights);
  const tabs = useMemo(() => (server ? visibleTabs(rights, server) : []), [rights, server]);

  const requested = query.get('tab') ?? (/\/(rules|visibility)$/.exec(location.pathname)?.[1] || null);
  const [tab, setTab] = useState<string | null>(null);
  const narrow = useMediaQuery(NARROW_QUERY);
  // The narrow layout starts on the tab list unless a tab was asked for.
  const [listOpen, setListOpen] = useState(() => !requested);
  const ready = !!server && !!seed && !!userId;
  if (ready && tab === null) setTab(initialTab(rights, server, requested));
  // A tab the rights no longer show gives way to the first visible one.
  const current = tab && tabs.some((item) => item.id === tab) ? tab : (tabs[0]?.id ?? null);

  const [dirty, setDirty] = useState(false);
  const [nudge, setNudge] = useState(0);
  const [cropOpen, setCropOpen] = useState(false);
  const [navQuery, setNavQuery] = useState('');
  const searchRef = useRef<HTMLInputElement>(null);
  const onDirtyChange = useCallback((value: boolean) => setDirty(value), []);
  const onCropOpenChange = useCallback((value: boolean) => setCropOpen(value), []);

  const leave = useCallback(() => {
    if (dirty) setNudge((n) => n + 1);
    else navigate(`/servers/${serverId}`);
  }, [dirty, navigate, serverId]);

  const choose = (id: string) => {
    if (id === current) {
      setListOpen(false);
      return;
    }
    if (dirty) {
      setNudge((n) => n + 1);
      return;
    }
    setTab(id);
    setListOpen(false);
  };
  const backToList = () => {
    if (dirty) setNudge((n) => n + 1);
    else setListOpen(true);
  };

  // Taken on the way down, before the window-wide shortcuts: on this page Escape means leaving it.
  // Open dialogs and menus keep it, and so does the settings search while it holds text.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      if (cropOpen || document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]')) return;
      if (document.activeElement === searchRef.current && navQuery) return;
      event.preventDefault();
      event.stopPropagation();
      leave();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [cropOpen, navQuery, leave]);

  if (loading || (server && !error && !ready && (serverStoreState.servers as Server[]).some((item) => item.id === serverId))) {
    return (
      <div className="ss-page" data-testid="server-settings" aria-busy="true">
        <div className="ss-skeleton" />
      </div>
    );
  }
  if (!server || error || !ready) {
    return (
      <div className="ss-page ss-page--error" data-testid="server-settings">
        <p role="alert">{error === 'load' ? t`Error loading server data` : error === 'missing' ? t`Server not found` : t`You do not have permission to access these settings`}</p>
        <button type="button" className={buttonSecondary} onClick={() => navigate(`/servers/${serverId}`)}>
          <Trans>Back to server</Trans>
        </button>
      </div>
    );
  }

  const groupLabel = (group: GroupId) => {
    switch (group) {
      case 'server':
        return t`Server`;
      case 'people':
        return t`People`;
      case 'moderation':
        return t`Moderation`;
      case 'apps':
        return t`Apps`;
      default:
        return limited ? t`Your settings` : t`Just for you`;
    }
  };
  const filtered = navQuery.trim() ? tabs.filter((item) => i18n._(item.nav).toLowerCase().includes(navQuery.trim().toLowerCase())) : tabs;
  const active: TabDef | undefined = tabs.find((item) => item.id === current);

  return (
    <div className={cx('ss-page', narrow && 'ss-page--narrow', narrow && (listOpen ? 'ss-page--list' : 'ss-page--tab'))} data-testid="server-settings">
      <nav className="ss-nav" aria-label={t`Server settings`}>
        <div className="ss-nav__head">
          {narrow ? (
            <button type="button" className={cx(iconButton, 'ss-nav__close')} aria-label={t`Close settings`} onClick={leave}>
              <X size={18} aria-hidden="true" />
            </button>
          ) : null}
          <ServerIcon server={server} size="sm" />
          <div>
            <strong>
              <Trans>Server settings</Trans>
            </strong>
            <span>{server.name}</span>
          </div>
        </div>
        <input ref={searchRef} className={textField} type="search" value={navQuery} aria-label={t`Search settings`} placeholder={t`Search settings`} onChange={(event) => setNavQuery(event.target.value)} />
        {filtered.length === 0 ? <p className="ss-nav__empty">{t`No settings match “${navQuery}”.`}</p> : null}
        {groupTabs(filtered).map((group) => (
          <div key={group.group} className="ss-nav__group">
            <h4>{groupLabel(group.group)}</h4>
            {group.tabs.map((item) => (
              <button
                key={item.id}
                type="button"
                className={cx('ss-nav__tab', item.id === current && 'ss-nav__tab--on')}
                aria-current={item.id === current ? 'page' : undefined}
                data-tab={item.id}
                onClick={() => choose(item.id)}
              >
                {i18n._(item.nav)}
              </button>
            ))}
          </div>
        ))}
      </nav>
      <main className="ss-main">
        {narrow ? (
          <button type="button" className={cx(buttonSecondary, 'ss-back')} onClick={backToList}>
            <ArrowLeft size={16} aria-hidden="true" />
            <Trans>Back to settings</Trans>
          </button>
        ) : (
          <button type="button" className={cx(iconButton, 'ss-close')} aria-label={t`Close settings`} onClick={leave}>
            <X size={18} aria-hidden="true" />
            <span className="ss-close__hint">ESC</span>
          </button>
        )}
        {active ? (
          <>
            <header className="ss-main__head">
              <h2>{i18n._(active.title ?? active.nav)}</h2>
              <p>{i18n._(active.lead)}</p>
            </header>
            {active.id === 'general' ? <OverviewTab server={server} onDirtyChange={onDirtyChange} nudge={nudge} onCropOpenChange={onCropOpenChange} canRequestVerification={rights.canManageServer} /> : null}
            {active.id === 'roles' ? <RolesPanel serverId={serverId} isMobile={narrow} onDirtyChange={onDirtyChange} nudge={nudge} /> : null}
            {active.id === 'notifications' ? <NotificationsTab serverId={serverId} isAdmin={rights.isAdmin} isOwner={isOwner} /> : null}
            {active.id === 'members' ? <MembersTab server={server} rights={rights} /> : null}
            {active.id === 'banned' ? <BansTab server={server} rights={rights} /> : null}
            {active.id === 'pending' ? <PendingTab serverId={serverId} /> : null}
            {active.id === 'rules' ? <RulesScreeningSettings server={server} onDirtyChange={onDirtyChange} nudge={nudge} /> : null}
            {active.id === 'moderation' ? <ModerationSettings server={server} onDirtyChange={onDirtyChange} nudge={nudge} /> : null}
            <Suspense fallback={<div className="ss-skeleton" />}>
              {active.id === 'audit-log' ? <ServerAuditLogPage serverId={serverId} canView={rights.canViewAuditLog} /> : null}
              {active.id === 'automod' ? <ServerAutomodPage serverId={serverId} canManage={rights.canManageServer} checking={manageServerHook.isLoading} /> : null}
              {active.id === 'reports' ? <ServerReportsPage serverId={serverId} canManage={rights.canManageServer} checking={manageServerHook.isLoading} /> : null}
            </Suspense>
            {active.id === 'bots' ? <CleanServerBotSettings serverId={serverId} serverName={server.name} /> : null}
            {active.id === 'webhooks' ? <WebhooksTab serverId={serverId} channels={(serverStoreState.serverChannels[serverId] ?? []) as Channel[]} /> : null}
            {active.id === 'customization' ? <CustomizationTab serverId={serverId} onDirtyChange={onDirtyChange} nudge={nudge} /> : null}
            {active.id === 'tags' ? <TagsTab serverId={serverId} /> : null}
            {active.id === 'visibility' ? <VisibilityTab server={server} onDirtyChange={onDirtyChange} nudge={nudge} /> : null}
            {active.id === 'emoji' ? <EmojiTab serverId={serverId} /> : null}
            {active.id === 'stickers' ? <StickersTab serverId={serverId} /> : null}
            {active.id === 'invites' ? <InvitesTab serverId={serverId} /> : null}
          </>
        ) : null}
      </main>
    </div>
  );
}
