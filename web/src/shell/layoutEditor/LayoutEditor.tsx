// The layout editor: while `editing` is on, every editable region of the page
// gets a dashed outline and a label chip with its tools (style, move to the
// other side, hide); movable panels can be dragged by their chip to the other
// side of their row; hidden parts can be shown again; blocks can be dragged or
// clicked into the split view. Everything it changes lives in the layout
// stores and takes effect through their style sheet and panel states.
import { useCallback, useEffect, useRef, useState, type DragEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { Trans, useLingui } from '@lingui/react/macro';
import { ArrowLeftRight, Check, Eye, EyeOff, GripVertical, NotebookPen, Palette, Pin, Users } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { serverStoreState } from '../../core/servers/index.ts';
import { openInSplitView, setSplitDragLabel } from '../../splitView/index.ts';
import {
  COLLAPSING_REGIONS,
  regionConfig,
  regionSide,
  REGIONS,
  useEditLayoutStore,
  usePanelLayoutStore,
  type RegionId,
  type Side,
} from '../layout/panelLayoutStore.ts';
import { buttonPrimary, buttonSecondary, cx } from '../ui/index.ts';
import { offeredBlocks, WIDGET_DRAG_TYPE, type BlockEntry } from './blocks.ts';
import {
  collectRegions,
  DRAG_THRESHOLD_PX,
  dropBox,
  isDraggable,
  markedElements,
  regionsSignature,
  rowBox,
  rowOf,
  sideAt,
  type Box,
  type TrackedRegion,
} from './editorModel.ts';
import { RegionStylePopover } from './RegionStylePopover.tsx';
import { useMediaQuery } from '../layout/useMediaQuery.ts';
import './layoutEditor.css';

const WIDE_QUERY = '(min-width: 768px)';

/** The tracked regions, re-read every animation frame and published only when they changed. */
function useTrackedRegions(active: boolean): TrackedRegion[] {
  const [regions, setRegions] = useState<TrackedRegion[]>([]);
  useEffect(() => {
    if (!active) return;
    let last = '';
    let frame = 0;
    const tick = () => {
      const found = collectRegions();
      const signature = regionsSignature(found);
      if (signature !== last) {
        last = signature;
        setRegions(found);
      }
      frame = requestAnimationFrame(tick);
    };
    tick();
    return () => {
      cancelAnimationFrame(frame);
      setRegions([]);
    };
  }, [active]);
  return regions;
}

interface PendingDrag {
  region: RegionId;
  index: number;
  width: number;
  startX: number;
  startY: number;
}

interface ActiveDrag {
  region: RegionId;
  row: Box;
  width: number;
  from: Side;
  to: Side;
  x: number;
  y: number;
}

const BLOCK_ICONS = { friends: Users, notes: NotebookPen, pins: Pin } as const;

export function LayoutEditor() {
  const editing = useEditLayoutStore((state) => state.editing);
  if (!editing) return null;
  return <OpenLayoutEditor />;
}

function OpenLayoutEditor() {
  const { i18n, t } = useLingui();
  const wide = useMediaQuery(WIDE_QUERY, true);
  const regions = useTrackedRegions(true);
  const edit = useEditLayoutStore();
  const collapsed = usePanelLayoutStore((state) => state.collapsed);
  const { currentChannel } = useSnapshot(serverStoreState);
  const [popover, setPopover] = useState<{ region: RegionId; button: Box } | null>(null);
  const [pending, setPending] = useState<PendingDrag | null>(null);
  const [drag, setDrag] = useState<ActiveDrag | null>(null);
  const dragRef = useRef<ActiveDrag | null>(null);
  useEffect(() => {
    dragRef.current = drag;
  });

  const label = (region: RegionId) => i18n._(regionConfig(region).label);
  const close = useCallback(() => useEditLayoutStore.getState().setEditing(false), []);
  const cancelDrag = useCallback(() => {
    setPending(null);
    setDrag(null);
  }, []);

  // Escape: the popover first, then a drag, then the editor itself.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      if (popover) setPopover(null);
      else if (pending || drag) cancelDrag();
      else close();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [popover, pending, drag, cancelDrag, close]);

  // The pointer after a press on a chip: a pending drag starts beyond 4 px; release ends it.
  useEffect(() => {
    if (!pending && !drag) return;
    const onMove = (event: PointerEvent) => {
      const current = dragRef.current;
      if (current) {
        setDrag({ ...current, to: sideAt(current.row, event.clientX), x: event.clientX, y: event.clientY });
        return;
      }
      if (!pending) return;
      if (Math.hypot(event.clientX - pending.startX, event.clientY - pending.startY) < DRAG_THRESHOLD_PX) return;
      const element = markedElements()[pending.index];
      const row = element ? rowOf(element, pending.region) : null;
      setPending(null);
      if (!row) return;
      const from = regionSide(useEditLayoutStore.getState(), pending.region) ?? 'left';
      setDrag({ region: pending.region, row: rowBox(row), width: pending.width, from, to: from, x: event.clientX, y: event.clientY });
    };
    const onEnd = () => {
      const current = dragRef.current;
      if (current && current.to !== current.from) useEditLayoutStore.getState().setSide(current.region, current.to);
      cancelDrag();
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onEnd);
    window.addEventListener('pointercancel', onEnd);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onEnd);
      window.removeEventListener('pointercancel', onEnd);
    };
  }, [pending, drag, cancelDrag]);

  const onChipPointerDown = (event: ReactPointerEvent, region: TrackedRegion) => {
    if (event.button !== 0 || !isDraggable(region.id)) return;
    if ((event.target as Element).closest('button')) return;
    event.preventDefault();
    setPending({ region: region.id, index: region.index, width: region.box.width, startX: event.clientX, startY: event.clientY });
  };

  const hide = (region: RegionId) => {
    if ((COLLAPSING_REGIONS as readonly string[]).includes(region)) {
      usePanelLayoutStore.getState().setCollapsed(region as (typeof COLLAPSING_REGIONS)[number], true);
    } else edit.setHidden(region, true);
  };

  const onPage = new Set(markedElements().map((element) => element.dataset.editRegion));
  const hiddenItems: { region: RegionId; show: () => void }[] = [
    ...COLLAPSING_REGIONS.filter((panel) => collapsed[panel]).map((panel) => ({
      region: panel as RegionId,
      show: () => usePanelLayoutStore.getState().setCollapsed(panel, false),
    })),
    ...edit.hidden.filter((region) => REGIONS[region] && onPage.has(region)).map((region) => ({ region, show: () => edit.setHidden(region, false) })),
  ];
  const blocks = wide ? offeredBlocks(currentChannel) : [];

  const onBlockDragStart = (event: DragEvent, block: BlockEntry) => {
    event.dataTransfer.effectAllowed = 'copy';
    event.dataTransfer.setData(WIDGET_DRAG_TYPE, JSON.stringify(block.spec));
    setSplitDragLabel(i18n._(block.label), 'widget');
  };

  return createPortal(
    <div className="layout-editor" aria-live="polite" data-testid="layout-editor">
      {regions.map((region) => {
        const config = regionConfig(region.id);
        const name = label(region.id);
        const draggable = isDraggable(region.id);
        const side = regionSide(edit, region.id);
        return (
          <div
            key={region.key}
            className={cx('layout-editor__outline', drag?.region === region.id && 'layout-editor__outline--dragged')}
            style={{ left: region.box.left, top: region.box.top, width: region.box.width, height: region.box.height }}
            data-region={region.id}
          >
            <div
              className={cx('layout-editor__chip', draggable && 'layout-editor__chip--drag')}
              title={draggable ? t`Drag to the other side` : undefined}
              onPointerDown={(event) => onChipPointerDown(event, region)}
            >
              {draggable && <GripVertical size={12} aria-hidden="true" />}
              <span>{name}</span>
              <button
                type="button"
                title={t`Style`}
                aria-label={t`Style ${name}`}
                onClick={(event) => {
                  const rect = event.currentTarget.getBoundingClientRect();
                  setPopover({ region: region.id, button: { left: rect.left, top: rect.top, width: rect.width, height: rect.height } });
                }}
              >
                <Palette size={12} aria-hidden="true" />
              </button>
              {draggable && (
                <button
                  type="button"
                  title={t`Move to the other side`}
                  aria-label={t`Move ${name} to the other side`}
                  onClick={() => edit.setSide(region.id, side === 'left' ? 'right' : 'left')}
                >
                  <ArrowLeftRight size={12} aria-hidden="true" />
                </button>
              )}
              {config.hideable && (
                <button type="button" title={t`Hide`} aria-label={t`Hide ${name}`} onClick={() => hide(region.id)}>
                  <EyeOff size={12} aria-hidden="true" />
                </button>
              )}
            </div>
          </div>
        );
      })}

      <div className="layout-editor__top" role="toolbar" aria-label={t`Editing layout`}>
        <strong>
          <Trans>Editing layout</Trans>
        </strong>
        {wide && (
          <span className="layout-editor__hint">
            <Trans>Drag a part by its name to move it; use its tools to style or hide it. Drag a block in from below.</Trans>
          </span>
        )}
        <button
          type="button"
          className={buttonSecondary}
          onClick={() => {
            edit.resetAll();
            usePanelLayoutStore.getState().resetLayout();
          }}
        >
          <Trans>Reset all</Trans>
        </button>
        <button type="button" className={buttonPrimary} onClick={close}>
          <Check size={14} aria-hidden="true" />
          <Trans>Done</Trans>
        </button>
      </div>

      {(blocks.length > 0 || hiddenItems.length > 0) && (
        <div className="layout-editor__bottom" data-testid="layout-editor-bottom">
          {blocks.length > 0 && (
            <div className="layout-editor__group">
              <span className="layout-editor__heading">
                <Trans>Blocks</Trans>
              </span>
              {blocks.map((block) => {
                const Icon = BLOCK_ICONS[block.key];
                return (
                  <button
                    key={block.key}
                    type="button"
                    className={buttonSecondary}
                    draggable
                    title={t`Drag into the layout, or click to add beside the page`}
                    onClick={() => openInSplitView(block.spec)}
                    onDragStart={(event) => onBlockDragStart(event, block)}
                    onDragEnd={() => setSplitDragLabel(null)}
                  >
                    <Icon size={14} aria-hidden="true" />
                    {i18n._(block.label)}
                  </button>
                );
              })}
            </div>
          )}
          {hiddenItems.length > 0 && (
            <div className="layout-editor__group">
              <span className="layout-editor__heading">
                <Trans>Hidden</Trans>
              </span>
              {hiddenItems.map(({ region, show }) => {
                const name = label(region);
                return (
                  <button key={region} type="button" className={buttonSecondary} onClick={show}>
                    <Eye size={14} aria-hidden="true" />
                    <Trans>Show {name}</Trans>
                  </button>
                );
              })}
            </div>
          )}
        </div>
      )}

      {drag && <DragLayer drag={drag} name={label(drag.region)} />}
      {popover && <RegionStylePopover region={popover.region} button={popover.button} onClose={() => setPopover(null)} />}
    </div>,
    document.body,
  );
}

function DragLayer({ drag, name }: { drag: ActiveDrag; name: string }) {
  const target = dropBox(drag.row, drag.width, drag.to);
  return (
    <div className="layout-editor__drag-layer" data-testid="layout-editor-drag">
      <div className="layout-editor__drop" style={{ left: target.left, top: target.top, width: target.width, height: target.height }}>
        {drag.to === drag.from ? <Trans>Stays here</Trans> : <Trans>Move here</Trans>}
      </div>
      <div className="layout-editor__ghost" style={{ left: drag.x + 12, top: drag.y + 12 }}>
        <GripVertical size={12} aria-hidden="true" />
        {name}
      </div>
    </div>
  );
}
