// The title a dragged pane shows in its ghost, registered by the drag source,
// and the document-wide mark of a pane drag in progress.
import { useSyncExternalStore } from 'react';
import { isSplitDrag } from './spec.ts';

export type DragKind = 'channel' | 'dm' | 'widget';

interface DragLabel {
  title: string | null;
  kind: DragKind | null;
}

let current: DragLabel = { title: null, kind: null };
const listeners = new Set<() => void>();

/** The split view's drag label while a block is dragged into it. */
export function setSplitDragLabel(label: string | null, kind?: DragKind): void {
  current = { title: label, kind: label === null && kind === undefined ? null : (kind ?? null) };
  for (const listener of listeners) listener();
}

export function getSplitDragLabel(): DragLabel {
  return current;
}

export function useSplitDragLabel(): DragLabel {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => current,
  );
}

export const SPLIT_DRAG_ATTRIBUTE = 'data-split-drag';
/** A pointer moving this long after the last drag-over means the drag ended unseen. */
const STALE_DRAG_MS = 250;

let watching = 0;
let lastDragOver = 0;
let stopWatching: (() => void) | null = null;

function clear(): void {
  document.documentElement.removeAttribute(SPLIT_DRAG_ATTRIBUTE);
}

/** Marks the document element while a pane drag is active; one watcher however many callers. */
export function watchSplitDrags(): () => void {
  watching += 1;
  if (watching === 1) {
    const onDragOver = (event: DragEvent) => {
      if (!isSplitDrag(event.dataTransfer?.types)) return;
      lastDragOver = Date.now();
      document.documentElement.setAttribute(SPLIT_DRAG_ATTRIBUTE, '');
    };
    const onEnd = () => clear();
    const onMouseMove = () => {
      if (document.documentElement.hasAttribute(SPLIT_DRAG_ATTRIBUTE) && Date.now() - lastDragOver > STALE_DRAG_MS) clear();
    };
    document.addEventListener('dragover', onDragOver, true);
    document.addEventListener('dragend', onEnd, true);
    document.addEventListener('drop', onEnd, true);
    document.addEventListener('mousemove', onMouseMove, true);
    stopWatching = () => {
      document.removeEventListener('dragover', onDragOver, true);
      document.removeEventListener('dragend', onEnd, true);
      document.removeEventListener('drop', onEnd, true);
      document.removeEventListener('mousemove', onMouseMove, true);
      clear();
    };
  }
  return () => {
    watching -= 1;
    if (watching === 0) {
      stopWatching?.();
      stopWatching = null;
    }
  };
}
