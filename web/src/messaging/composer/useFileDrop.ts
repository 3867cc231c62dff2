// Files dragged anywhere over a pane: counts nested enter and leave events,
// only for drags that carry files, and takes the files dropped inside this
// pane's container (several panes may listen at once).
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';

const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files');

export function useFileDrop(container: RefObject<HTMLElement | null>) {
  const [isDraggingOver, setDragging] = useState(false);
  const [droppedFiles, setDroppedFiles] = useState<File[]>([]);
  const depth = useRef(0);

  useEffect(() => {
    const inside = (event: DragEvent) => !!container.current && container.current.contains(event.target as Node);
    const onEnter = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      depth.current += 1;
      setDragging(true);
    };
    const onLeave = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      depth.current = Math.max(0, depth.current - 1);
      if (depth.current === 0) setDragging(false);
    };
    const onOver = (event: DragEvent) => {
      if (carriesFiles(event) && inside(event)) event.preventDefault();
    };
    const onDrop = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      depth.current = 0;
      setDragging(false);
      if (!inside(event)) return;
      event.preventDefault();
      setDroppedFiles(Array.from(event.dataTransfer?.files ?? []));
    };
    window.addEventListener('dragenter', onEnter);
    window.addEventListener('dragleave', onLeave);
    window.addEventListener('dragover', onOver);
    window.addEventListener('drop', onDrop);
    return () => {
      window.removeEventListener('dragenter', onEnter);
      window.removeEventListener('dragleave', onLeave);
      window.removeEventListener('dragover', onOver);
      window.removeEventListener('drop', onDrop);
    };
  }, [container]);

  const clearDroppedFiles = useCallback(() => setDroppedFiles([]), []);
  return { isDraggingOver, droppedFiles, setDroppedFiles, clearDroppedFiles };
}
