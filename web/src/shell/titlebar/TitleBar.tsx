// The main window's own title bar inside the desktop shell: drag areas, the
// window buttons (minimise, maximise/restore, close through the host's close
// request) and the frame colour. The server tab strip, the new-tab and
// layout-editor buttons and the update button take their places in it with
// their own features. In the web build it renders nothing.
import { useEffect, useState } from 'react';
import { useLingui } from '@lingui/react/macro';
import { currentWindow, DRAG_REGION_ATTRIBUTE, invoke, IS_WEB } from '../desktop.ts';
import { emitVoiceLeaveBestEffort } from '../neighbours/features.ts';
import { createFrameColorSync, PLATFORM, readCssColor, type Platform } from './frameColor.ts';
import { WindowGlyphIcon } from './WindowGlyphs.tsx';
import './titleBar.css';

export const TITLE_BAR_HEIGHT = 44;
const drag = { [DRAG_REGION_ATTRIBUTE]: '' };

/** The close button: leave voice first when the program is about to end, then ask the host. */
export async function requestWindowClose(): Promise<void> {
  try {
    const closeToTray = await invoke<boolean>('get_close_to_tray').catch(() => false);
    if (closeToTray !== true) emitVoiceLeaveBestEffort();
  } catch {
    // Straight on to the close request.
  }
  try {
    await invoke('handle_close_request');
  } catch {
    await currentWindow.close().catch(() => {});
  }
}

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

  return (
    <div className="title-bar" role="tablist" aria-label={t`Server tabs`} data-testid="title-bar">
      <div className="title-bar__top-drag" {...drag} />
      {platform === 'mac' ? <div className="title-bar__mac-drag" {...drag} /> : <div className="title-bar__spacer" />}
      {/* The server tab strip and its new-tab button go here. */}
      <div className="title-bar__fill" {...drag} />
      {/* The update button and the layout editor's switch go here. */}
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
    </div>
  );
}
