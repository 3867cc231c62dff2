// The docking workspace around the page: the "Main view" pane holding the
// page's host, and the channel, conversation, pins, friends and notes panes
// beside it. The layout is kept in the workspace store and restored on mount.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useLingui } from '@lingui/react/macro';
import {
  createDockview,
  type DockviewApi,
  type DockviewGroupPanel,
  type DockviewPanelApi,
  type DockviewTheme,
  type GroupPanelPartInitParameters,
  type IContentRenderer,
  type IDockviewPanel,
  type IHeaderActionsRenderer,
  type ITabRenderer,
  type TabPartInitParameters,
} from 'dockview';
import 'dockview/dist/styles/dockview.css';
import { logger } from '../core/logger.ts';
import { AddPanelMenu, PaneSettingsMenu } from './WorkspaceMenus.tsx';
import { groupMinimumWidth, scaleMinimums } from './minWidths.ts';
import { registerWorkspaceOpener } from './opener.ts';
import { PaneFrame } from './panes/panes.tsx';
import type { PaneHandle } from './panes/paneTitle.ts';
import { MAIN_PANE_ID, paneIdOf, isSplitDrag, specFromDrop, type PaneSpec, type SplitDirection } from './spec.ts';
import { useWorkspaceStore } from './store.ts';
import { GhostPane } from './GhostPane.tsx';
import './workspace.css';

const log = logger('Workspace');

export const VELMOR_THEME: DockviewTheme = { name: 'velmor', className: 'dv-velmor', gap: 0, colorScheme: 'dark' };
export const LAYOUT_SAVE_DELAY_MS = 300;
const SPLIT_SHARE = 0.4;

interface PaneMount {
  id: string;
  handle: PaneHandle;
  element: HTMLElement;
  component: string;
  params: unknown;
  api: DockviewPanelApi;
}

interface HeaderMount {
  key: string;
  element: HTMLElement;
  side: 'left' | 'right';
  group: DockviewGroupPanel;
}

type Mounts = { panes: Map<string, PaneMount>; headers: Map<string, HeaderMount> };

let headerSerial = 0;

/** Where a pane drag began: drags out of the channel and conversation lists and the server rail are theirs. */
let dragFromList = false;
function trackDragOrigin(event: DragEvent): void {
  const target = event.target as Element | null;
  dragFromList = !!target?.closest?.('[data-split-list], [data-testid="server-rail"], .server-rail');
}

function forgetDragOrigin(): void {
  dragFromList = false;
}

function emptyMounts(): Mounts {
  return { panes: new Map(), headers: new Map() };
}

export default function Workspace({ host }: { host: HTMLElement }) {
  const { t } = useLingui();
  const container = useRef<HTMLDivElement>(null);
  const [mounts, setMounts] = useState<Mounts>(emptyMounts);
  const [single, setSingle] = useState(true);
  const [api, setApi] = useState<DockviewApi | null>(null);
  const [ghost, setGhost] = useState<{ left: number; top: number; width: number; height: number } | null>(null);
  const texts = useRef({ close: '', main: '' });

  const titles = useMemo(
    () => ({ channel: t`Channel`, dm: t`Direct message`, friends: t`Friends`, notes: t`Notes`, pins: t`Pinned messages` }),
    [t],
  );
  const titlesRef = useRef(titles);
  const closeText = t`Close pane`;
  const mainText = t`Main view`;
  // Read by the dock's own callbacks, so kept current before any of them runs.
  useLayoutEffect(() => {
    titlesRef.current = titles;
    texts.current = { close: closeText, main: mainText };
  }, [titles, closeText, mainText]);

  useLayoutEffect(() => {
    const element = container.current;
    if (!element) return;
    const change = (update: (draft: Mounts) => void) =>
      setMounts((previous) => {
        const next = { panes: new Map(previous.panes), headers: new Map(previous.headers) };
        update(next);
        return next;
      });

    const createComponent = ({ name }: { id: string; name: string }): IContentRenderer => {
      const content = document.createElement('div');
      content.style.cssText = 'height:100%;width:100%;display:flex;flex-direction:column;min-width:0;min-height:0';
      let mountedId: string | null = null;
      return {
        element: content,
        init: (params: GroupPanelPartInitParameters) => {
          mountedId = params.api.id;
          const panelApi = params.api;
          const handle: PaneHandle = { id: panelApi.id, setTitle: (title: string) => panelApi.setTitle(title) };
          change((draft) => draft.panes.set(panelApi.id, { id: panelApi.id, handle, element: content, component: name, params: params.params, api: panelApi }));
        },
        dispose: () => {
          const id = mountedId;
          if (id) change((draft) => draft.panes.delete(id));
        },
      };
    };

    const createTabComponent = (): ITabRenderer => {
      const tab = document.createElement('div');
      tab.className = 'ws-tab';
      const title = document.createElement('span');
      title.className = 'ws-tab__title';
      tab.appendChild(title);
      const subscriptions: { dispose: () => void }[] = [];
      return {
        element: tab,
        init: (params: TabPartInitParameters) => {
          title.textContent = params.title || params.api.title || '';
          subscriptions.push(params.api.onDidTitleChange((event) => (title.textContent = event.title)));
          tab.dataset.paneId = params.api.id;
          if (params.api.id !== MAIN_PANE_ID) {
            const close = document.createElement('button');
            close.type = 'button';
            close.className = 'ws-tab__close';
            close.setAttribute('aria-label', texts.current.close);
            close.title = texts.current.close;
            close.textContent = '×';
            close.addEventListener('pointerdown', (event) => event.stopPropagation());
            close.addEventListener('click', (event) => {
              event.stopPropagation();
              params.api.close();
            });
            tab.appendChild(close);
          }
        },
        dispose: () => subscriptions.forEach((subscription) => subscription.dispose()),
      };
    };

    const header = (side: 'left' | 'right') => (group: DockviewGroupPanel): IHeaderActionsRenderer => {
      const slot = document.createElement('div');
      slot.className = 'ws-header';
      const key = `${side}:${(headerSerial += 1)}`;
      return {
        element: slot,
        init: () => change((draft) => draft.headers.set(key, { key, element: slot, side, group })),
        dispose: () => change((draft) => draft.headers.delete(key)),
      };
    };

    const dock = createDockview(element, {
      theme: VELMOR_THEME,
      createComponent,
      createTabComponent,
      defaultTabComponent: 'velmor',
      createLeftHeaderActionComponent: header('left'),
      createRightHeaderActionComponent: header('right'),
      disableTabsOverflowList: true,
    });

    // The dock measures itself on its next frame; until then its size is read from the container.
    const size = () => ({ width: element.clientWidth || dock.width, height: element.clientHeight || dock.height });
    dock.layout(size().width, size().height);

    const store = useWorkspaceStore.getState();
    if (store.layout) {
      try {
        dock.fromJSON(store.layout as never);
      } catch (error) {
        log.warn('Stored workspace layout could not be restored:', error);
        dock.clear();
        store.setLayout(null);
      }
    }
    if (!dock.getPanel(MAIN_PANE_ID)) {
      dock.addPanel({ id: MAIN_PANE_ID, component: 'main', title: texts.current.main });
    }

    let saveTimer: ReturnType<typeof setTimeout> | null = null;
    const save = () => {
      saveTimer = null;
      useWorkspaceStore.getState().setLayout(dock.toJSON());
    };
    const scheduleSave = () => {
      if (saveTimer) clearTimeout(saveTimer);
      saveTimer = setTimeout(save, LAYOUT_SAVE_DELAY_MS);
    };
    const open = (spec: PaneSpec, direction: SplitDirection) => {
      const id = paneIdOf(spec);
      const existing = dock.getPanel(id);
      if (existing) {
        existing.api.setActive();
        return;
      }
      const main = dock.getPanel(MAIN_PANE_ID);
      const across = direction === 'left' || direction === 'right';
      const { width, height } = size();
      const share = across ? { width: Math.round(width * SPLIT_SHARE) } : { height: Math.round(height * SPLIT_SHARE) };
      const panel = dock.addPanel({
        id,
        component: spec.kind,
        params: { spec },
        title: titlesRef.current[spec.kind],
        position: main ? { referencePanel: main, direction } : { direction },
        ...(across ? { initialWidth: share.width } : { initialHeight: share.height }),
      });
      panel.api.group.api.setSize(share);
      scheduleSave();
    };

    // A constraint change lays the dock out again, which asks for the minimums again: only changes are applied.
    const applied = new WeakMap<DockviewGroupPanel, number>();
    let applying = false;
    const applyMinimums = () => {
      if (applying) return;
      applying = true;
      try {
        const groups = dock.groups.filter((group) => group.api.location.type === 'grid');
        const minimums = scaleMinimums(
          groups.map((group) => groupMinimumWidth(group.panels.map((panel) => panel.id))),
          size().width,
        );
        groups.forEach((group, index) => {
          const minimum = minimums[index]!;
          if (applied.get(group) === minimum) return;
          applied.set(group, minimum);
          group.api.setConstraints({ minimumWidth: minimum });
        });
      } finally {
        applying = false;
      }
      setSingle(dock.panels.length <= 1);
    };


    const subscriptions = [
      dock.onDidLayoutChange(() => {
        applyMinimums();
        scheduleSave();
      }),
      dock.onDidRemovePanel((panel: IDockviewPanel) => useWorkspaceStore.getState().forgetPane(panel.id)),
      dock.onUnhandledDragOver((event) => {
        const native = event.nativeEvent as DragEvent;
        if ('dataTransfer' in native && isSplitDrag(native.dataTransfer?.types) && !dragFromList) event.accept();
      }),
      dock.onDidDrop((event) => {
        const native = event.nativeEvent as DragEvent;
        setGhost(null);
        if (!('dataTransfer' in native) || !native.dataTransfer) return;
        const spec = specFromDrop((type) => native.dataTransfer!.getData(type));
        if (!spec) return;
        const id = paneIdOf(spec);
        const group = event.group;
        const position = event.position;
        const existing = dock.getPanel(id);
        if (existing) {
          existing.api.moveTo({ group, position });
          existing.api.setActive();
          return;
        }
        const direction = ({ top: 'above', bottom: 'below', left: 'left', right: 'right', center: 'within' } as const)[position];
        dock.addPanel({
          id,
          component: spec.kind,
          params: { spec },
          title: titlesRef.current[spec.kind],
          position: group ? { referenceGroup: group, direction } : { direction: direction === 'within' ? 'right' : direction },
        });
      }),
    ];

    const pending = useWorkspaceStore.getState().pending;
    for (const request of pending) open(request.spec, request.direction);
    useWorkspaceStore.setState({ pending: [] });
    const unregister = registerWorkspaceOpener(open);
    applyMinimums();

    // Minimums follow the window, once per frame at most.
    let frame = 0;
    const onResize = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        applyMinimums();
      });
    };
    window.addEventListener('resize', onResize);
    document.addEventListener('dragstart', trackDragOrigin, true);
    document.addEventListener('dragend', forgetDragOrigin, true);
    setApi(dock);

    return () => {
      window.removeEventListener('resize', onResize);
      document.removeEventListener('dragstart', trackDragOrigin, true);
      document.removeEventListener('dragend', forgetDragOrigin, true);
      if (frame) cancelAnimationFrame(frame);
      if (saveTimer) {
        clearTimeout(saveTimer);
        save();
      }
      unregister();
      subscriptions.forEach((subscription) => subscription.dispose());
      setApi(null);
      dock.dispose();
      setMounts(emptyMounts());
    };
  }, []);

  // While a pane is dragged over the workspace, a ghost follows the dock's visible drop box.
  useEffect(() => {
    const element = container.current;
    if (!element) return;
    let frame = 0;
    const follow = () => {
      frame = 0;
      const selection = element.querySelector('.dv-drop-target-selection, .dv-drop-target-anchor');
      const box = selection?.getBoundingClientRect();
      const origin = element.getBoundingClientRect();
      setGhost(box && box.width > 0 && box.height > 0 ? { left: box.left - origin.left, top: box.top - origin.top, width: box.width, height: box.height } : null);
    };
    const onDragOver = (event: DragEvent) => {
      if (!isSplitDrag(event.dataTransfer?.types) || dragFromList) return;
      if (!frame) frame = requestAnimationFrame(follow);
    };
    const onLeave = (event: DragEvent) => {
      if (event.relatedTarget && element.contains(event.relatedTarget as Node)) return;
      setGhost(null);
    };
    const clear = () => setGhost(null);
    element.addEventListener('dragover', onDragOver);
    element.addEventListener('dragleave', onLeave);
    document.addEventListener('dragend', clear);
    document.addEventListener('drop', clear);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      element.removeEventListener('dragover', onDragOver);
      element.removeEventListener('dragleave', onLeave);
      document.removeEventListener('dragend', clear);
      document.removeEventListener('drop', clear);
    };
  }, []);

  const closePane = useCallback((id: string) => api?.getPanel(id)?.api.close(), [api]);

  return (
    <div className="workspace" data-testid="workspace">
      <div ref={container} className={single ? 'workspace__dock dv-velmor workspace--single' : 'workspace__dock dv-velmor'} />
      {[...mounts.panes.values()].map((mount) =>
        createPortal(
          <PaneFrame
            pane={mount.handle}
            component={mount.component}
            params={mount.params}
            host={host}
            onClose={() => closePane(mount.id)}
          />,
          mount.element,
          mount.id,
        ),
      )}
      {api &&
        [...mounts.headers.values()].map((mount) =>
          createPortal(
            mount.side === 'left' ? <AddPanelMenu /> : <PaneSettingsMenu group={mount.group} dock={api} />,
            mount.element,
            mount.key,
          ),
        )}
      {ghost && <GhostPane style={ghost} />}
    </div>
  );
}
