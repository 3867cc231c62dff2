// The window's one tooltip. Any element may carry data-tip (the label) and
// data-tip-pos ("top", "bottom" or "right", the default); no registration.
// A menu or dialog that opens while a tooltip shows hides it, and its anchor
// shows none again while that menu or dialog is open.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import './tooltip.css';

export type TipPosition = 'top' | 'bottom' | 'right';

interface Tip {
  label: string;
  pos: TipPosition;
  x: number;
  y: number;
  anchor: Element;
}

const GAP = 12;
const MARGIN = 8;
/** What covers the page when it opens: a tooltip gives way to it. */
const OPENED_LAYER = '[role="menu"], [role="dialog"], [role="alertdialog"]';

/** The menu or dialog that the added nodes are or hold, if any. */
function openedLayer(records: readonly MutationRecord[]): Element | null {
  for (const record of records) {
    for (const node of Array.from(record.addedNodes)) {
      if (!(node instanceof Element)) continue;
      const layer = node.matches(OPENED_LAYER) ? node : node.querySelector(OPENED_LAYER);
      if (layer) return layer;
    }
  }
  return null;
}

function tipPosition(value: string | null): TipPosition {
  return value === 'top' || value === 'bottom' ? value : 'right';
}

/** Where the tooltip points: the middle of the anchor's side, 12 px away. */
export function anchorPoint(rect: DOMRect, pos: TipPosition): { x: number; y: number } {
  if (pos === 'top') return { x: rect.left + rect.width / 2, y: rect.top - GAP };
  if (pos === 'bottom') return { x: rect.left + rect.width / 2, y: rect.bottom + GAP };
  return { x: rect.right + GAP, y: rect.top + rect.height / 2 };
}

function clamp(value: number, min: number, max: number): number {
  return Math.max(min, Math.min(value, max));
}

/** The tooltip's top-left corner for its measured size, kept 8 px inside the window. */
export function placeTip(
  pos: TipPosition,
  x: number,
  y: number,
  w: number,
  h: number,
  view: { width: number; height: number },
): { left: number; top: number } {
  if (pos === 'right') return { left: x, top: clamp(y - h / 2, MARGIN, view.height - h - MARGIN) };
  return { left: clamp(x - w / 2, MARGIN, view.width - w - MARGIN), top: pos === 'top' ? y - h : y };
}

export function TooltipHost() {
  const [tip, setTip] = useState<Tip | null>(null);
  // The tooltip that has faded in (one frame after it was placed).
  const [shownFor, setShownFor] = useState<Tip | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  // The anchor whose tooltip gave way to a menu or dialog, and that layer.
  const suppressed = useRef<{ anchor: Element; layer: Element } | null>(null);
  // The anchor of the tooltip shown or about to be (set before React renders it).
  const active = useRef<Element | null>(null);

  useEffect(() => {
    const show = (event: Event) => {
      const anchor = (event.target as Element | null)?.closest?.('[data-tip]');
      const label = anchor?.getAttribute('data-tip');
      if (!anchor || !label) return;
      const held = suppressed.current;
      if (held && held.anchor === anchor && held.layer.isConnected) return;
      active.current = anchor;
      const pos = tipPosition(anchor.getAttribute('data-tip-pos'));
      const point = anchorPoint(anchor.getBoundingClientRect(), pos);
      setTip((prev) => (prev && prev.anchor === anchor && prev.label === label ? prev : { label, pos, anchor, ...point }));
    };
    const leave = (event: Event) => {
      const related = (event as MouseEvent | FocusEvent).relatedTarget as Node | null;
      setTip((prev) => {
        if (!prev) return prev;
        const target = event.target as Node;
        if (!prev.anchor.contains(target)) return prev;
        if (related && prev.anchor.contains(related)) return prev;
        return null;
      });
    };
    const hide = () => setTip(null);
    const listeners: Array<[EventTarget, string, (event: Event) => void, boolean]> = [
      [document, 'mouseover', show, false],
      [document, 'focusin', show, false],
      [document, 'mouseout', leave, false],
      [document, 'focusout', leave, false],
      [document, 'dragstart', hide, false],
      // Any scroll, caught before it reaches the scrolled element.
      [document, 'scroll', hide, true],
      [window, 'resize', hide, false],
    ];
    for (const [target, type, handler, capture] of listeners) target.addEventListener(type, handler, capture);
    // A menu or dialog added to the page hides the tooltip (also one not yet drawn).
    const observer =
      typeof MutationObserver === 'undefined'
        ? null
        : new MutationObserver((records) => {
            // Without a tooltip there is nothing to look for (the message list adds rows all the time).
            if (!active.current) return;
            const layer = openedLayer(records);
            if (!layer) return;
            setTip((prev) => {
              if (prev) suppressed.current = { anchor: prev.anchor, layer };
              return null;
            });
          });
    observer?.observe(document.body, { childList: true, subtree: true });
    return () => {
      observer?.disconnect();
      for (const [target, type, handler, capture] of listeners) target.removeEventListener(type, handler, capture);
    };
  }, []);

  useEffect(() => {
    active.current = tip?.anchor ?? null;
  }, [tip]);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!tip || !el) return;
    const { left, top } = placeTip(tip.pos, tip.x, tip.y, el.offsetWidth, el.offsetHeight, {
      width: window.innerWidth,
      height: window.innerHeight,
    });
    el.style.left = `${left}px`;
    el.style.top = `${top}px`;
    const frame = requestAnimationFrame(() => setShownFor(tip));
    return () => cancelAnimationFrame(frame);
  }, [tip]);

  if (!tip) return null;
  return createPortal(
    <div ref={ref} role="tooltip" data-pos={tip.pos} className="k-tip" data-shown={shownFor === tip || undefined}>
      {tip.label}
    </div>,
    document.body,
  );
}
