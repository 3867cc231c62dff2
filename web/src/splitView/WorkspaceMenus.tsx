// The workspace header's menus: "Add a panel" on the left of each group's
// tabs, and the active pane's settings on the right.
import { useEffect, useLayoutEffect, useReducer, useRef, useState, type ReactNode } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { LayoutGrid, SlidersHorizontal } from 'lucide-react';
import { useSnapshot } from 'valtio';
import type { DockviewApi, DockviewGroupPanel, IDockviewPanel } from 'dockview';
import { serverStoreState } from '../core/servers/index.ts';
import { offeredBlocks } from '../shell/layoutEditor/blocks.ts';
import { openInSplitView } from './opener.ts';
import { ZOOM_LEVELS } from './panes/panes.tsx';
import { MAIN_PANE_ID } from './spec.ts';
import { useWorkspaceStore } from './store.ts';

const MENU_GAP = 6;
const SCREEN_MARGIN = 8;

/** A menu 6 px below its button, kept on screen; Escape or a press outside closes it. */
function Menu({ anchor, onClose, label, children }: { anchor: HTMLElement; onClose: () => void; label: string; children: ReactNode }) {
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const box = anchor.getBoundingClientRect();
    const width = menu.current?.offsetWidth ?? 0;
    const height = menu.current?.offsetHeight ?? 0;
    const left = Math.min(Math.max(SCREEN_MARGIN, box.left), window.innerWidth - width - SCREEN_MARGIN);
    const top = Math.min(box.bottom + MENU_GAP, window.innerHeight - height - SCREEN_MARGIN);
    setPlace({ left: Math.max(SCREEN_MARGIN, left), top: Math.max(SCREEN_MARGIN, top) });
  }, [anchor]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    const onPress = (event: Event) => {
      const target = event.target as Node;
      if (!menu.current?.contains(target) && !anchor.contains(target)) onClose();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onPress, true);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onPress, true);
    };
  }, [anchor, onClose]);
  return (
    <div ref={menu} role="menu" aria-label={label} className="ws-menu" style={place ?? { visibility: 'hidden', left: 0, top: 0 }}>
      {children}
    </div>
  );
}

export function AddPanelMenu() {
  const { t, i18n } = useLingui();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const { currentChannel } = useSnapshot(serverStoreState);
  const blocks = offeredBlocks(currentChannel);
  const label = t`Add a panel`;
  return (
    <>
      <button
        type="button"
        className="ws-header__button"
        title={label}
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={!!anchor}
        onClick={(event) => setAnchor(anchor ? null : event.currentTarget)}
      >
        <LayoutGrid size={14} aria-hidden="true" />
      </button>
      {anchor && (
        <Menu anchor={anchor} onClose={() => setAnchor(null)} label={label}>
          {blocks.map((block) => (
            <button
              key={block.key}
              type="button"
              role="menuitem"
              onClick={() => {
                setAnchor(null);
                openInSplitView(block.spec);
              }}
            >
              <span>{i18n._(block.label)}</span>
              <span className="ws-menu__hint">{block.hint ? i18n._(block.hint) : `#${block.channelName ?? ''}`}</span>
            </button>
          ))}
        </Menu>
      )}
    </>
  );
}

function useActivePanel(group: DockviewGroupPanel): IDockviewPanel | undefined {
  const [, changed] = useReducer((count: number) => count + 1, 0);
  useEffect(() => {
    const subscription = group.api.onDidActivePanelChange(() => changed());
    return () => subscription.dispose();
  }, [group]);
  return group.activePanel;
}

export function PaneSettingsMenu({ group, dock }: { group: DockviewGroupPanel; dock: DockviewApi }) {
  const { t } = useLingui();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const panel = useActivePanel(group);
  const settings = useWorkspaceStore((state) => (panel ? state.paneSettings[panel.id] : undefined));
  if (!panel) return null;
  const label = t`Pane settings`;
  const main = panel.id === MAIN_PANE_ID;
  const floating = group.api.location.type === 'floating';
  const close = () => setAnchor(null);
  const update = useWorkspaceStore.getState().updatePaneSettings;
  return (
    <>
      <button
        type="button"
        className="ws-header__button"
        title={label}
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={!!anchor}
        onClick={(event) => setAnchor(anchor ? null : event.currentTarget)}
      >
        <SlidersHorizontal size={14} aria-hidden="true" />
      </button>
      {anchor && (
        <Menu anchor={anchor} onClose={close} label={label}>
          <label className="ws-menu__label" htmlFor={`pane-name-${panel.id}`}>
            <Trans>Name</Trans>
          </label>
          <input
            id={`pane-name-${panel.id}`}
            type="text"
            placeholder={t`Pane name`}
            defaultValue={settings?.title ?? ''}
            onChange={(event) => update(panel.id, { title: event.target.value.trim() || undefined })}
          />
          <span className="ws-menu__label">
            <Trans>Text size</Trans>
          </span>
          <div className="ws-menu__row" role="group" aria-label={t`Text size`}>
            {ZOOM_LEVELS.map((zoom) => (
              <button
                key={zoom}
                type="button"
                className="ws-header__button"
                aria-pressed={(settings?.zoom ?? 1) === zoom}
                onClick={() => update(panel.id, { zoom })}
              >
                {Math.round(zoom * 100)}%
              </button>
            ))}
          </div>
          {floating ? (
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                close();
                const mainGroup = dock.getPanel(MAIN_PANE_ID)?.group;
                panel.api.moveTo({ group: mainGroup, position: 'right' });
              }}
            >
              <Trans>Dock pane</Trans>
            </button>
          ) : (
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                close();
                dock.addFloatingGroup(panel);
              }}
            >
              <Trans>Float pane</Trans>
            </button>
          )}
          {!main && (
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                close();
                panel.api.close();
              }}
            >
              <Trans>Close pane</Trans>
            </button>
          )}
        </Menu>
      )}
    </>
  );
}
