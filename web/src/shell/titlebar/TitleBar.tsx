// The main window's own title bar inside the desktop shell: drag areas, the
// server tab strip with its new-tab picker (signed in), the layout editor's
// switch, the window buttons (minimise, maximise/restore, close through the
// host's close request) and the frame colour. The update button takes its
// place in it with its own feature. In the web build it renders nothing.
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { useLingui } from '@lingui/react/macro';
import { LayoutDashboard, Plus } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { currentWindow, DRAG_REGION_ATTRIBUTE, invoke, IS_WEB } from '../desktop.ts';
import { useEditLayoutStore } from '../layout/panelLayoutStore.ts';
import { NewTabPicker } from '../tabs/NewTabPicker.tsx';
import { ServerTabStrip, useTabDrop } from '../tabs/ServerTabStrip.tsx';
import { openDmTab, openServerTab } from '../tabs/tabsStore.ts';
import { createFrameColorSync, PLATFORM, readCssColor, type Platform } from './frameColor.ts';
import { WindowGlyphIcon } from './WindowGlyphs.tsx';
import { requestWindowClose } from './windowClose.ts';
import './titleBar.css';

export const TITLE_BAR_HEIGHT = 44;
const drag = { [DRAG_REGION_ATTRIBUTE]: '' };

async function readMaximized(): Promise<boolean> {
  const [maximized, fullscreen] = await Promise.all([
    currentWindow.isMaximized().catch(() => false),
    currentWindow.isFullscreen().catch(() => false),
  ]);
  return maximized === true || fullscreen === true;
}

async function toggleMaximize(): Promise<void> {
  try {
    if ((await currentWindow.isFullscreen()) === true) await currentWindow.setFullscreen(false);
    else await currentWindow.toggleMaximize();
  } catch {
    // The window keeps its state.
  }
}

function useWindowMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let alive = true;
    const update = () =>
      void readMaximized().then((value) => {
        if (alive) setMaximized(value);
      });
    update();
    const stop = currentWindow.onResized(update);
    return () => {
      alive = false;
      stop();
    };
  }, []);
  return maximized;
}

function useTitleBarHeight(): void {
  useEffect(() => {
    const root = document.documentElement;
    root.style.setProperty('--titlebar-height', `${TITLE_BAR_HEIGHT}px`);
    return () => {
      root.style.removeProperty('--titlebar-height');
    };
  }, []);
}

function useFrameColor(platform: Platform): void {
  useEffect(() => {
    if (platform !== 'windows') return;
    const frame = createFrameColorSync(
      platform,
      () => readCssColor('var(--bg-strip)'),
      (color) => invoke('set_window_frame_color', { color }),
    );
    frame.sync();
    let pending = 0;
    const observer = new MutationObserver(() => {
      if (pending) return;
      pending = requestAnimationFrame(() => {
        pending = 0;
        frame.sync();
      });
    });
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme', 'class', 'style'] });
    return () => {
      observer.disconnect();
      if (pending) cancelAnimationFrame(pending);
    };
  }, [platform]);
}

export function TitleBar() {
  if (IS_WEB) return null;
  return <DesktopTitleBar platform={PLATFORM} />;
}

export function DesktopTitleBar({ platform }: { platform: Platform }) {
  const { t } = useLingui();
  const maximized = useWindowMaximized();
  useTitleBarHeight();
  useFrameColor(platform);
  const routerNavigate = useNavigate();
  const navigate = useCallback((path: string) => void routerNavigate(path), [routerNavigate]);
  const { isAuthenticated, user } = useSnapshot(authState);
  const signedIn = isAuthenticated && !!user;
  const editing = useEditLayoutStore((state) => state.editing);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [newTabButton, setNewTabButton] = useState<HTMLButtonElement | null>(null);
  const drop = useTabDrop(navigate);
  const closePicker = useCallback(() => setPickerOpen(false), []);

  return (
    <div
      className={drop.highlight ? 'title-bar title-bar--drop' : 'title-bar'}
      data-testid="title-bar"
      {...(signedIn ? drop.handlers : {})}
    >
      <div className="title-bar__top-drag" {...drag} />
      {platform === 'mac' ? <div className="title-bar__mac-drag" {...drag} /> : <div className="title-bar__spacer" />}
      {signedIn && <ServerTabStrip navigate={navigate} />}
      {signedIn && (
        <button
          ref={setNewTabButton}
          type="button"
          className="title-bar__tool"
          aria-label={t`New tab`}
          data-tip={t`New tab`}
          data-tip-pos="bottom"
          aria-haspopup="dialog"
          aria-expanded={pickerOpen}
          aria-pressed={pickerOpen}
          onClick={() => setPickerOpen((open) => !open)}
        >
          <Plus size={16} aria-hidden="true" />
        </button>
      )}
      <div className="title-bar__fill" {...drag} />
      {/* The update button goes here. */}
      {signedIn && (
        <button
          type="button"
          className="title-bar__tool"
          aria-label={t`Edit layout`}
          data-tip={t`Edit layout`}
          data-tip-pos="bottom"
          aria-pressed={editing}
          onClick={() => useEditLayoutStore.getState().setEditing(!editing)}
        >
          <LayoutDashboard size={16} aria-hidden="true" />
        </button>
      )}
      {platform !== 'mac' && (
        <div className="title-bar__buttons">
          <button
            type="button"
            className="title-bar__btn"
            aria-label={t`Minimize`}
            data-tip={t`Minimize`}
            data-tip-pos="bottom"
            onClick={() => void currentWindow.minimize().catch(() => {})}
          >
            <WindowGlyphIcon glyph="minimize" platform={platform} />
          </button>
          <button
            type="button"
            className="title-bar__btn"
            aria-label={maximized ? t`Restore` : t`Maximize`}
            data-tip={maximized ? t`Restore` : t`Maximize`}
            data-tip-pos="bottom"
            onClick={() => void toggleMaximize()}
          >
            <WindowGlyphIcon glyph={maximized ? 'restore' : 'maximize'} platform={platform} />
          </button>
          <button
            type="button"
            className="title-bar__btn title-bar__btn--close"
            aria-label={t`Close`}
            data-tip={t`Close`}
            data-tip-pos="bottom"
            onClick={() => void requestWindowClose()}
          >
            <WindowGlyphIcon glyph="close" platform={platform} />
          </button>
        </div>
      )}
      {signedIn && pickerOpen && (
        <NewTabPicker
          anchor={newTabButton}
          onClose={closePicker}
          onPickServer={(serverId) => {
            openServerTab(serverId, navigate);
            closePicker();
          }}
          onPickDm={(userId) => {
            openDmTab(userId, navigate);
            closePicker();
          }}
        />
      )}
    </div>
  );
}
