// The menu of a server in the rail: invite, settings (for members who hold a
// managing permission), notification settings, one's own server profile,
// the server id in developer mode, the voice section while the user is in a call there, and
// leaving or, for the owner, deleting the server.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { APP_URL } from '../../core/backend/index.ts';
import { authState } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';
import { deleteServer, generateInviteCode, leaveServer } from '../../core/servers/index.ts';
import { useCanOpenServerSettings } from '../../core/permissions/index.ts';
import { type Server as ServerRecord } from '../../core/records/index.ts';
import { moveMenuFocus, MENU_ITEM_SELECTOR } from '../overlays/menuFocus.ts';
import { openModal } from '../overlays/modalStack.tsx';
import { ServerProfileDialog } from '../serverProfile/index.ts';
import { copyToClipboard, serverIconUrl, menuItem, menuItemDanger, menuPanel, showConfirm, showError, showSuccess, useDeveloperMode, useFocusReturn } from '../ui/index.ts';
import { clampMenuToWindow } from './menuPlacement.ts';
import { ServerVoiceMenuSection } from '../../calls/index.ts';

const log = logger('Layout');

export interface ServerMenuState {
  visible: boolean;
  x: number;
  y: number;
  server: ServerRecord | null;
}

/** Throws without a clipboard interface; a refusing clipboard shows the link instead. */
async function copyInvite(url: string, fallbackTitle: string, fallbackText: string): Promise<void> {
  const clipboard = navigator.clipboard;
  if (!clipboard) throw new Error('No clipboard');
  try {
    await clipboard.writeText(url);
    void showSuccess(t`Invite Copied`, t`Invite URL copied to clipboard!`);
  } catch {
    void showSuccess(fallbackTitle, fallbackText);
  }
}

/** Opens how the signed-in user appears in this server. */
function openServerProfile(server: ServerRecord, user: { id: string; name?: string | null; username?: string | null; avatarUrl?: string | null }): void {
  openModal(ServerProfileDialog, {
    serverId: server.id,
    serverName: server.name,
    serverIcon: serverIconUrl(server) ?? null,
    userId: user.id,
    userName: user.name || user.username || '',
    userAvatar: user.avatarUrl ?? null,
  });
}

/** Copies the server's invite link, making an invite code first when it has none. */
export async function copyServerInvite(server: ServerRecord): Promise<void> {
  const base = APP_URL.replace(/\/+$/, '');
  try {
    if (server.inviteCode) {
      const url = `${base}/invite/${server.inviteCode}`;
      await copyInvite(url, t`Invite URL`, url);
      return;
    }
    const answer = await generateInviteCode(server.id);
    if (!answer.success) {
      void showError(t`Generate Invite Failed`, t`Failed to generate invite code.`);
      return;
    }
    const inviteUrl = `${base}/invite/${answer.inviteCode}`;
    await copyInvite(inviteUrl, t`Invite Created`, t`Invite URL: ${inviteUrl}`);
  } catch {
    void showError(t`Create Invite Failed`, t`Failed to create invite`);
  }
}

export async function confirmLeaveServer(server: ServerRecord, navigate: (path: string) => void): Promise<void> {
  const name = server.name;
  const answer = await showConfirm(t`Leave Server?`, t`Are you sure you want to leave ${name}?`, t`Leave`);
  if (!answer.isConfirmed) return;
  try {
    const result = await leaveServer(server.id);
    if (result.success) {
      navigate('/dashboard');
      return;
    }
    log.error('Error leaving server:', result.error);
  } catch (error) {
    log.error('Error leaving server:', error);
  }
  void showError(t`Error`, t`Failed to leave server. Please try again.`);
}

export async function confirmDeleteServer(server: ServerRecord, navigate: (path: string) => void): Promise<void> {
  const name = server.name;
  const answer = await showConfirm(t`Delete Server?`, t`Are you sure you want to delete ${name}? This action cannot be undone.`, t`Delete`);
  if (!answer.isConfirmed) return;
  try {
    const result = await deleteServer(server.id);
    if (!result.success) throw new Error(result.error || t`Unknown error`);
    void showSuccess(t`Server Deleted`, t`${name} has been deleted successfully.`);
    navigate('/dashboard');
  } catch (error) {
    log.error('Error deleting server:', error);
    const errMsg = error instanceof Error ? error.message : String(error);
    void showError(t`Delete Failed`, t`Failed to delete ${name}. ${errMsg}`);
  }
}

export function ServerContextMenu({ menu, onClose }: { menu: ServerMenuState; onClose: () => void }) {
  const { t: tr } = useLingui();
  const navigate = useNavigate();
  const { user } = useSnapshot(authState);
  const developerMode = useDeveloperMode();
  const server = menu.server;
  const canManage = useCanOpenServerSettings(server?.id ?? null);
  const ref = useRef<HTMLDivElement>(null);
  useFocusReturn();
  const [position, setPosition] = useState({ left: menu.x, top: menu.y });

  useLayoutEffect(() => {
    const panel = ref.current;
    if (!panel) return;
    const rect = panel.getBoundingClientRect();
    setPosition(
      clampMenuToWindow({ left: menu.x, top: menu.y, width: rect.width, height: rect.height }, { width: window.innerWidth, height: window.innerHeight }),
    );
  }, [menu.x, menu.y]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
      else if (ref.current) moveMenuFocus(event, [...ref.current.querySelectorAll<HTMLElement>(`${MENU_ITEM_SELECTOR}:not([disabled])`)]);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);

  if (!server) return null;
  const isOwner = !!user?.id && server.ownerId === user.id;
  const act = (run: () => unknown) => () => {
    onClose();
    void run();
  };

  return (
    <div
      ref={ref}
      role="menu"
      aria-label={server.name}
      className={`${menuPanel} server-menu`}
      data-testid="server-menu"
      style={{ position: 'fixed', left: position.left, top: position.top, width: 220 }}
      onMouseDown={(event) => event.stopPropagation()}
    >
      <button type="button" role="menuitem" className={menuItem} onClick={act(() => copyServerInvite(server))}>
        <Trans>Invite People</Trans>
      </button>
      {canManage && (
        <button type="button" role="menuitem" className={menuItem} onClick={act(() => navigate(`/servers/${server.id}/settings`))}>
          <Trans>Server Settings</Trans>
        </button>
      )}
      <hr className="server-menu__sep" />
      <button type="button" role="menuitem" className={menuItem} onClick={act(() => navigate(`/servers/${server.id}/settings?tab=notifications`))}>
        <Trans>Notification Settings</Trans>
      </button>
      {user?.id ? (
        <button type="button" role="menuitem" className={menuItem} onClick={act(() => openServerProfile(server, user))}>
          <Trans>Server Profile</Trans>
        </button>
      ) : null}
      {developerMode && (
        <button type="button" role="menuitem" className={menuItem} onClick={act(() => copyToClipboard(server.id, tr`Server ID copied`))}>
          <Trans>Copy Server ID</Trans>
        </button>
      )}
      <ServerVoiceMenuSection serverId={server.id} onAction={onClose} />
      <hr className="server-menu__sep" />
      {isOwner ? (
        <button type="button" role="menuitem" className={menuItemDanger} onClick={act(() => confirmDeleteServer(server, navigate))}>
          <Trans>Delete Server</Trans>
        </button>
      ) : (
        <button type="button" role="menuitem" className={menuItemDanger} onClick={act(() => confirmLeaveServer(server, navigate))}>
          <Trans>Leave Server</Trans>
        </button>
      )}
    </div>
  );
}
