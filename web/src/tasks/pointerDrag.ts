// The pointer drags of the table and the board: a press becomes a drag after
// 5 px of movement; Escape or a pointer cancel ends it without a change; the
// click that ends a drag is swallowed so it opens nothing.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';

export const DRAG_THRESHOLD_PX = 5;

export interface DragState {
  id: string;
  x: number;
  y: number;
}

export interface PointerDragOptions {
  /** Called while dragging with the pointer's position. */
  onMove?: (x: number, y: number) => void;
  /** The pointer was released after a drag. */
  onDrop: (id: string, x: number, y: number) => void;
  /** The drag ended without a change (Escape, cancel). */
  onCancel?: () => void;
}

export function usePointerDrag(options: PointerDragOptions) {
  const [drag, setDrag] = useState<DragState | null>(null);
  const optionsRef = useRef(options);
  useLayoutEffect(() => {
    optionsRef.current = options;
  });
  const cleanup = useRef<(() => void) | null>(null);

  useEffect(() => () => cleanup.current?.(), []);

  /** Starts watching a press on the item `id`. */
  const press = (event: React.PointerEvent, id: string) => {
    if (event.button !== 0) return;
    cleanup.current?.();
    const startX = event.clientX;
    const startY = event.clientY;
    const pointerId = event.pointerId;
    let dragging = false;

    const end = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', cancel);
      window.removeEventListener('keydown', key, true);
      cleanup.current = null;
      setDrag(null);
    };
    const swallowNextClick = () => {
      const swallow = (click: MouseEvent) => {
        click.stopPropagation();
        click.preventDefault();
      };
      window.addEventListener('click', swallow, { capture: true, once: true });
      // A release without a click event (outside the item) must not swallow a later click.
      setTimeout(() => window.removeEventListener('click', swallow, { capture: true }), 0);
    };
    const move = (e: PointerEvent) => {
      if (e.pointerId !== pointerId) return;
      if (!dragging) {
        if (Math.hypot(e.clientX - startX, e.clientY - startY) < DRAG_THRESHOLD_PX) return;
        dragging = true;
      }
      e.preventDefault();
      setDrag({ id, x: e.clientX, y: e.clientY });
      optionsRef.current.onMove?.(e.clientX, e.clientY);
    };
    const up = (e: PointerEvent) => {
      if (e.pointerId !== pointerId) return;
      // Moves may be coalesced into the release: a release 5 px away still ends a drag.
      const wasDragging = dragging || Math.hypot(e.clientX - startX, e.clientY - startY) >= DRAG_THRESHOLD_PX;
      end();
      if (wasDragging) {
        swallowNextClick();
        optionsRef.current.onDrop(id, e.clientX, e.clientY);
      }
    };
    const cancel = (e: PointerEvent) => {
      if (e.pointerId !== pointerId) return;
      const wasDragging = dragging;
      end();
      if (wasDragging) optionsRef.current.onCancel?.();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || !dragging) return;
      e.stopPropagation();
      e.preventDefault();
      end();
      swallowNextClick();
      optionsRef.current.onCancel?.();
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', cancel);
    window.addEventListener('keydown', key, true);
    cleanup.current = end;
  };

  return { drag, press };
}
