// The card at the foot of the left sidebar: who is signed in and their
// presence (with the status menu and the custom status dialog), the colour
// palette menu and the way to the settings. The call controls (mute, deafen,
// volumes, the voice section and its squad roster) join it with the call
// module; the reputation row shows once the reputation points have loaded.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type RefObject } from 'react';
import { useNavigate } from 'react-router';
import { Trans, useLingui } from '@lingui/react/macro';
import { Check, Circle, CircleMinus, EyeOff, Moon, Settings, SmilePlus, Sun, type LucideIcon } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { authState, updateUserProfile } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';
import { requestUserProfile } from '../../core/profiles/index.ts';
import { presenceState } from '../../core/presence.ts';
import { clearTheme, PALETTES, setMode, setPalette, themeState } from '../../settings/theme.ts';
import { loadMojo, mojoState } from '../../reputation/index.ts';
import { MENU_ITEM_SELECTOR, moveMenuFocus } from '../overlays/menuFocus.ts';
import { cx, menuItem, menuPanel, showErrorToast, useFocusReturnWhile, useRovingFocus, UserAvatar } from '../ui/index.ts';
import { CustomStatusDialog } from './CustomStatusDialog.tsx';
import { useInCall, VoiceSection } from './VoiceSection.tsx';
import { CallMediaControls } from './CallMediaControls.tsx';
import { CALL_CONTROLS_AVAILABLE } from '../../voice/index.ts';
import { isOwnStatus, OWN_STATUSES, saveCustomStatus, type OwnStatus } from './status.ts';
import './userPanel.css';

const log = logger('UserInfoPanel');

const STATUS_ICONS: Record<OwnStatus, { Icon: LucideIcon; filled: boolean }> = {
  online: { Icon: Circle, filled: true },
  idle: { Icon: Moon, filled: true },
  dnd: { Icon: CircleMinus, filled: false },
  invisible: { Icon: EyeOff, filled: false },
};

/** Rail, sidebar and chat colours of each palette's swatch. */
export const PALETTE_SWATCHES: Record<string, readonly [string, string, string]> = {
  velmor: ['#0b0c0f', '#13151a', '#0f1114'],
  tokyo: ['#101016', '#16161e', '#1a1b26'],
  base: ['#18181c', '#222226', '#2a2a2e'],
  dark: ['#18181c', '#222226', '#333337'],
  dim: ['#0e0e10', '#141416', '#1a1a1c'],
  mocha: ['#11111b', '#181825', '#1e1e2e'],
  dracula: ['#191a22', '#21222c', '#282a36'],
  nord: ['#242830', '#2b3038', '#2e3440'],
  ghdark: ['#010409', '#010409', '#0d1117'],
  onedark: ['#191b20', '#20242a', '#282c34'],
  gruvbox: ['#191919', '#1d2021', '#282828'],
  solarized: ['#042129', '#002b36', '#073642'],
  carbon: ['#0e0e0e', '#121212', '#161616'],
  emberglow: ['#17100f', '#1e1513', '#241a18'],
  tidepool: ['#04121a', '#071c26', '#0a2430'],
  amethyst: ['#150f1c', '#1c1426', '#221830'],
  light: ['#1f2126', '#e7e9ee', '#ffffff'],
};

function Swatch({ palette }: { palette: string }) {
  const [rail, side, chat] = PALETTE_SWATCHES[palette] ?? PALETTE_SWATCHES.velmor;
  return (
    <span
      className="user-panel__swatch"
      aria-hidden="true"
      style={{ background: `linear-gradient(to right, ${rail} 0 18%, ${side} 18% 50%, ${chat} 50% 100%)` }}
    />
  );
}

interface ProfileRecord {
  name?: string | null;
  avatarUrl?: string | null;
  username?: string | null;
}

/** The signed-in user's profile, fetched once per user id; the user's own record when the request fails. */
function useOwnProfile(userId: string): ProfileRecord | null {
  const [profile, setProfile] = useState<ProfileRecord | null>(null);
  useEffect(() => {
    if (!userId) return;
    let alive = true;
    requestUserProfile<{ success?: boolean; user?: ProfileRecord }>({ userId })
      .then((answer) => {
        if (!alive) return;
        const user = answer?.user;
        if (!user) {
          log.warn('Profile answer without a user');
          return;
        }
        setProfile(user);
        const changes: { avatarUrl?: string; username?: string } = {};
        if (user.avatarUrl) changes.avatarUrl = user.avatarUrl;
        if (user.username) changes.username = user.username;
        if (Object.keys(changes).length > 0) updateUserProfile(changes);
      })
      .catch((error: unknown) => {
        log.error('Failed to load the profile:', error);
        if (alive) setProfile(authState.user ? { ...authState.user } : null);
      });
    return () => {
      alive = false;
    };
  }, [userId]);
  return profile;
}

/** Closes a popup menu on Escape (focus back to its button) and on a press outside `area`. */
function useMenuDismiss(open: boolean, close: () => void, area: RefObject<HTMLElement | null>, button: RefObject<HTMLElement | null>) {
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      close();
      button.current?.focus();
    };
    const onPress = (event: MouseEvent) => {
      if (!area.current?.contains(event.target as Node)) close();
    };
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('mousedown', onPress);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('mousedown', onPress);
    };
  }, [open, close, area, button]);
}

function onMenuKeys(event: ReactKeyboardEvent<HTMLElement>) {
  const items = Array.from(event.currentTarget.querySelectorAll<HTMLElement>(MENU_ITEM_SELECTOR));
  if (event.key === 'Home' || event.key === 'End') {
    event.preventDefault();
    items[event.key === 'Home' ? 0 : items.length - 1]?.focus();
  } else moveMenuFocus(event.nativeEvent, items);
}

export function UserInfoPanel() {
  const { i18n, t } = useLingui();
  const inCall = useInCall();
  const navigate = useNavigate();
  const { user } = useSnapshot(authState);
  const userId = user?.$id || user?.id || '';
  const own = useSnapshot(presenceState).presenceMap[userId];
  const theme = useSnapshot(themeState);
  const mojo = useSnapshot(mojoState);
  const profile = useOwnProfile(userId);
  const [statusMenu, setStatusMenu] = useState(false);
  const [themeMenu, setThemeMenu] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const identityArea = useRef<HTMLDivElement>(null);
  const identityButton = useRef<HTMLButtonElement>(null);
  const statusList = useRef<HTMLDivElement>(null);
  const themeArea = useRef<HTMLDivElement>(null);
  const themeButton = useRef<HTMLButtonElement>(null);

  const statusType: OwnStatus = isOwnStatus(own?.statusType) ? own.statusType : 'online';
  const statusText = own?.statusText ?? '';
  const statusEmoji = own?.statusEmoji ?? '';
  const statusLabel = i18n._(OWN_STATUSES.find((entry) => entry.key === statusType)!.label);
  const name = profile?.name || user?.name || t`User`;
  const avatarUrl = user?.avatarUrl || profile?.avatarUrl || null;

  useEffect(() => {
    if (userId && !mojoState.loaded) void loadMojo().catch(() => {});
  }, [userId]);

  useMenuDismiss(statusMenu, () => setStatusMenu(false), identityArea, identityButton);
  useMenuDismiss(themeMenu, () => setThemeMenu(false), themeArea, themeButton);
  // A choice made in a menu closes it; the focus goes back to its button.
  useFocusReturnWhile(statusMenu);
  useFocusReturnWhile(themeMenu);
  // The card's buttons are one stop of the Tab order, walked with the arrows.
  const toolbar = useRovingFocus('horizontal');

  // The focus goes to the current status when the menu opens.
  useEffect(() => {
    if (!statusMenu) return;
    const items = Array.from(statusList.current?.querySelectorAll<HTMLElement>(MENU_ITEM_SELECTOR) ?? []);
    (items.find((item) => item.getAttribute('aria-checked') === 'true') ?? items[0])?.focus();
  }, [statusMenu]);

  const chooseStatus = async (next: OwnStatus) => {
    setStatusMenu(false);
    if (next === statusType || !userId) return;
    try {
      await saveCustomStatus(userId, { statusType: next, statusText, statusEmoji });
    } catch (error) {
      log.error('Failed to update status:', error);
      showErrorToast(t`Failed to update status`);
    }
  };

  const customTheme = !!theme.activeThemeId;
  const secondLine = statusText ? (
    <span className="user-panel__custom">
      {statusEmoji && `${statusEmoji} `}
      {statusText}
    </span>
  ) : (
    <span className={`user-panel__status user-panel__status--${statusType}`}>{statusLabel}</span>
  );

  return (
    <div className="user-panel" data-edit-region="userPanel" data-testid="user-panel">
      {inCall && <VoiceSection />}
      <div className="user-panel__row" role="toolbar" aria-label={t`User controls`} ref={toolbar}>
        <div className="user-panel__identity-area" ref={identityArea}>
          <button
            ref={identityButton}
            type="button"
            className="user-panel__identity"
            aria-haspopup="menu"
            aria-expanded={statusMenu}
            data-tip={name}
            data-tip-pos="top"
            onClick={() => setStatusMenu((openNow) => !openNow)}
          >
            {/* Named by the text beside it: the name, then the status or the custom status. */}
            <span className="user-panel__avatar" aria-hidden="true">
              <UserAvatar user={{ id: userId, name, avatarUrl }} userId={userId} size="sm" showStatus />
            </span>
            <span className="user-panel__names">
              <span className="user-panel__name">
                {name}
                <span className="user-panel__sep">, </span>
              </span>
              {secondLine}
            </span>
          </button>
          {statusMenu && (
            <div ref={statusList} className={cx(menuPanel, 'user-panel__menu user-panel__menu--status')} role="menu" aria-label={t`Status`} onKeyDown={onMenuKeys}>
              {OWN_STATUSES.map((entry) => {
                const { Icon, filled } = STATUS_ICONS[entry.key];
                return (
                  <button
                    key={entry.key}
                    type="button"
                    role="menuitemradio"
                    aria-checked={entry.key === statusType}
                    className={menuItem}
                    onClick={() => void chooseStatus(entry.key)}
                  >
                    <Icon size={16} aria-hidden="true" className={`user-panel__status--${entry.key}`} fill={filled ? 'currentColor' : 'none'} />
                    <span className="user-panel__menu-label">{i18n._(entry.label)}</span>
                    {entry.key === statusType && <Check size={14} aria-hidden="true" />}
                  </button>
                );
              })}
              <div className="user-panel__menu-sep" role="separator" />
              <button
                type="button"
                role="menuitem"
                className={menuItem}
                onClick={() => {
                  setStatusMenu(false);
                  setDialogOpen(true);
                }}
              >
                <SmilePlus size={16} aria-hidden="true" />
                <span className="user-panel__menu-label">{statusText ? <Trans>Edit Custom Status</Trans> : <Trans>Set Custom Status</Trans>}</span>
              </button>
            </div>
          )}
        </div>
        {CALL_CONTROLS_AVAILABLE && <CallMediaControls />}
        <div className="user-panel__theme-area" ref={themeArea}>
          <button
            ref={themeButton}
            type="button"
            className="user-panel__tool"
            aria-label={t`Theme`}
            aria-haspopup="menu"
            aria-expanded={themeMenu}
            data-tip={t`Theme`}
            data-tip-pos="top"
            onClick={() => setThemeMenu((openNow) => !openNow)}
          >
            {theme.mode === 'light' ? <Sun size={18} aria-hidden="true" /> : <Moon size={18} aria-hidden="true" />}
          </button>
          {themeMenu && (
            <div className={cx(menuPanel, 'user-panel__menu user-panel__menu--theme')} role="menu" aria-label={t`Theme`} onKeyDown={onMenuKeys}>
              <div className="user-panel__menu-heading">
                <Trans>Theme</Trans>
              </div>
              {customTheme && (
                <p className="user-panel__menu-note">
                  <Trans>A custom theme is active — picking one below replaces it.</Trans>
                </p>
              )}
              <div className="user-panel__palettes">
                {PALETTES.map((palette) => {
                  const selected = !customTheme && theme.mode === 'dark' && theme.palette === palette.id;
                  return (
                    <button
                      key={palette.id}
                      type="button"
                      role="menuitemradio"
                      aria-checked={selected}
                      className={menuItem}
                      onClick={() => {
                        clearTheme();
                        setPalette(palette.id);
                        setThemeMenu(false);
                      }}
                    >
                      <Swatch palette={palette.id} />
                      <span className="user-panel__menu-label">{i18n._(palette.label)}</span>
                      {selected && <Check size={14} aria-hidden="true" />}
                    </button>
                  );
                })}
              </div>
              <div className="user-panel__menu-sep" role="separator" />
              <button
                type="button"
                role="menuitemradio"
                aria-checked={!customTheme && theme.mode === 'light'}
                className={menuItem}
                onClick={() => {
                  clearTheme();
                  setMode('light');
                  setThemeMenu(false);
                }}
              >
                <Swatch palette="light" />
                <span className="user-panel__menu-label">
                  <Trans>Light</Trans>
                </span>
                {!customTheme && theme.mode === 'light' && <Check size={14} aria-hidden="true" />}
              </button>
            </div>
          )}
        </div>
        <button
          type="button"
          className="user-panel__tool"
          aria-label={t`User Settings`}
          data-tip={t`User Settings`}
          data-tip-pos="top"
          onClick={() => navigate('/settings')}
        >
          <Settings size={18} aria-hidden="true" />
        </button>
      </div>
      {/* The reputation row replaces this spacer once the points have loaded. */}
      {!mojo.loaded && <div className="user-panel__spacer" />}
      <CustomStatusDialog open={dialogOpen} onClose={() => setDialogOpen(false)} />
    </div>
  );
}
