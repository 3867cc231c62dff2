// The main area's drop zones: a pane dragged near an edge of the page makes
// room on that side, shows where it would open, and opens there on drop.
import { useCallback, useEffect, useRef, useState, type CSSProperties, type DragEvent, type ReactNode } from 'react';
import { splitZone, SPLIT_SHARE, type Box } from './dropZones.ts';
import { setSplitDragLabel } from './dragLabel.ts';
import { GhostPane } from './GhostPane.tsx';
import { openInSplitView } from './opener.ts';
import { isSplitDrag, specFromDrop, type SplitDirection } from './spec.ts';

export interface SplitDropZones {
  handlers: {
    onDragOver: (event: DragEvent<HTMLElement>) => void;
    onDragLeave: (event: DragEvent<HTMLElement>) => void;
    onDrop: (event: DragEvent<HTMLElement>) => void;
  };
  roomStyle: CSSProperties | undefined;
  overlay: ReactNode;
}

const boxOf = (rect: DOMRect): Box => ({ left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom });

const PERCENT = `${SPLIT_SHARE * 100}%`;

const ROOM: Record<SplitDirection, CSSProperties> = {
  left: { paddingLeft: PERCENT },
  right: { paddingRight: PERCENT },
  above: { paddingTop: PERCENT },
  below: { paddingBottom: PERCENT },
};

const GHOST: Record<SplitDirection, CSSProperties> = {
  left: { left: 0, top: 0, bottom: 0, width: PERCENT },
  right: { right: 0, top: 0, bottom: 0, width: PERCENT },
  above: { left: 0, right: 0, top: 0, height: PERCENT },
  below: { left: 0, right: 0, bottom: 0, height: PERCENT },
};

export function useSplitDropZones(enabled: boolean): SplitDropZones {
  const [zone, setZone] = useState<SplitDirection | null>(null);
  const zoneRef = useRef<SplitDirection | null>(null);
  const measured = useRef<{ area: Box; lists: Box[] } | null>(null);

  const show = useCallback((next: SplitDirection | null) => {
    zoneRef.current = next;
    setZone(next);
  }, []);

  const reset = useCallback(() => {
    measured.current = null;
    show(null);
  }, [show]);

  useEffect(() => {
    document.addEventListener('dragend', reset);
    return () => document.removeEventListener('dragend', reset);
  }, [enabled, reset]);

  const onDragOver = useCallback(
    (event: DragEvent<HTMLElement>) => {
      if (!enabled || !isSplitDrag(event.dataTransfer.types)) return;
      if ((event.target as Element | null)?.closest?.('.dv-velmor')) return;
      // Measured once per drag: the room made for the preview must not move the zones.
      if (!measured.current) {
        const area = event.currentTarget;
        measured.current = {
          area: boxOf(area.getBoundingClientRect()),
          lists: Array.from(area.querySelectorAll('[data-split-list]')).map((list) => boxOf(list.getBoundingClientRect())),
        };
      }
      const next = splitZone({ ...measured.current, x: event.clientX, y: event.clientY });
      if (next) {
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
      }
      if (next !== zoneRef.current) show(next);
    },
    [enabled, show],
  );

  const onDragLeave = useCallback(
    (event: DragEvent<HTMLElement>) => {
      const to = event.relatedTarget as Node | null;
      if (to && event.currentTarget.contains(to)) return;
      reset();
    },
    [reset],
  );

  const onDrop = useCallback(
    (event: DragEvent<HTMLElement>) => {
      const target = zoneRef.current;
      reset();
      if (!target) return;
      event.preventDefault();
      const spec = specFromDrop((type) => event.dataTransfer.getData(type));
      setSplitDragLabel(null);
      if (spec) openInSplitView(spec, target);
    },
    [reset],
  );

  const shown = enabled ? zone : null;
  return {
    handlers: { onDragOver, onDragLeave, onDrop },
    roomStyle: shown ? ROOM[shown] : undefined,
    overlay: shown ? <GhostPane style={GHOST[shown]} /> : null,
  };
}
