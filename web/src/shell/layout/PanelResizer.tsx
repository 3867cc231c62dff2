// The handle on the edge of a resizable side panel: drag it, or focus it and
// use the arrow keys, Enter, Home or a double click. While dragging, the width
// is written straight onto the panel element; the store is written once, on
// release. A collapsible panel dragged well below its minimum collapses, and
// a small tab on the edge brings it back.
import { useRef, type KeyboardEvent, type PointerEvent } from 'react';
import { useLingui } from '@lingui/react/macro';
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { cx } from '../ui/index.ts';
import { clampWidth, COLLAPSE_SLACK_PX, PANELS, usePanel, usePanelLayoutStore, type PanelId } from './panelLayoutStore.ts';
import './panels.css';

const STEP_PX = 16;
const BIG_STEP_PX = 48;

interface Drag {
  pointerId: number;
  startX: number;
  startWidth: number;
  wasCollapsed: boolean;
  collapsed: boolean;
  width: number;
  element: HTMLElement;
  bodySelect: string;
  bodyCursor: string;
}

/** Where the drag ends up: collapsed, or expanded at a clamped width. */
export function dragOutcome(panel: PanelId, startWidth: number, delta: number): { collapsed: boolean; width: number } {
  const candidate = startWidth + delta;
  const { collapsible, min } = PANELS[panel];
  if (collapsible && candidate < min - COLLAPSE_SLACK_PX) return { collapsed: true, width: 0 };
  return { collapsed: false, width: clampWidth(panel, candidate) };
}

export interface PanelResizerProps {
  panel: PanelId;
  /** "left" when the panel lies left of the handle. */
  panelSide: 'left' | 'right';
  className?: string;
}

export function PanelResizer({ panel, panelSide, className }: PanelResizerProps) {
  const { i18n, t } = useLingui();
  const config = PANELS[panel];
  const { width, collapsed } = usePanel(panel);
  const drag = useRef<Drag | null>(null);
  const handle = useRef<HTMLDivElement>(null);
  const name = i18n._(config.name);

  const store = () => usePanelLayoutStore.getState();
  const findPanel = (): HTMLElement | null => {
    const grandparent = handle.current?.parentElement?.parentElement;
    if (!grandparent) return null;
    return (Array.from(grandparent.children).find((child) => (child as HTMLElement).dataset.panel === panel) as HTMLElement | undefined) ?? null;
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const element = findPanel();
    if (!element) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const startWidth = collapsed ? 0 : width;
    drag.current = {
      pointerId: event.pointerId,
      startX: event.clientX,
      startWidth,
      wasCollapsed: collapsed,
      collapsed,
      width: startWidth,
      element,
      bodySelect: document.body.style.userSelect,
      bodyCursor: document.body.style.cursor,
    };
    document.body.style.userSelect = 'none';
    document.body.style.cursor = 'col-resize';
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const delta = (event.clientX - current.startX) * (panelSide === 'right' ? -1 : 1);
    const outcome = dragOutcome(panel, current.startWidth, delta);
    current.collapsed = outcome.collapsed;
    current.width = outcome.width;
    current.element.style.width = `${outcome.width}px`;
    current.element.style.visibility = outcome.collapsed ? 'hidden' : '';
  };

  const onPointerEnd = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    drag.current = null;
    event.currentTarget.releasePointerCapture?.(event.pointerId);
    document.body.style.userSelect = current.bodySelect;
    document.body.style.cursor = current.bodyCursor;
    current.element.style.visibility = '';
    if (current.collapsed) store().setCollapsed(panel, true);
    else {
      store().setWidth(panel, current.width);
      if (current.wasCollapsed) store().setCollapsed(panel, false);
    }
  };

  const expand = () => store().setCollapsed(panel, false);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.shiftKey ? BIG_STEP_PX : STEP_PX;
    const grow = panelSide === 'left' ? 'ArrowRight' : 'ArrowLeft';
    const shrink = panelSide === 'left' ? 'ArrowLeft' : 'ArrowRight';
    if (event.key === grow) {
      event.preventDefault();
      if (collapsed) {
        store().setWidth(panel, config.min);
        store().setCollapsed(panel, false);
      } else store().setWidth(panel, width + step);
    } else if (event.key === shrink) {
      event.preventDefault();
      if (collapsed) return;
      if (config.collapsible && width <= config.min) store().setCollapsed(panel, true);
      else store().setWidth(panel, width - step);
    } else if (event.key === 'Enter' && config.collapsible) {
      event.preventDefault();
      store().setCollapsed(panel, !collapsed);
    } else if (event.key === 'Home') {
      event.preventDefault();
      store().resetPanel(panel);
    }
  };

  const onDoubleClick = () => {
    if (collapsed) store().setCollapsed(panel, false);
    else store().resetPanel(panel);
  };

  const Chevron = panelSide === 'left' ? ChevronRight : ChevronLeft;
  return (
    <div className={cx('panel-resizer', `panel-resizer--${panelSide}`, className)} data-testid={`resizer-${panel}`}>
      <div
        ref={handle}
        className="panel-resizer__handle"
        role="separator"
        aria-orientation="vertical"
        aria-label={t`Resize ${name}`}
        aria-valuenow={collapsed ? 0 : width}
        aria-valuemin={config.collapsible ? 0 : config.min}
        aria-valuemax={config.max}
        tabIndex={0}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerCancel={onPointerEnd}
        onKeyDown={onKeyDown}
        onDoubleClick={onDoubleClick}
      />
      {config.collapsible && collapsed && (
        <button type="button" className="panel-resizer__show" aria-label={t`Show ${name}`} title={t`Show ${name}`} onClick={expand}>
          <Chevron size={14} aria-hidden="true" />
        </button>
      )}
    </div>
  );
}
