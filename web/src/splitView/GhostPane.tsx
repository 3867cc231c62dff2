// The preview of a pane about to open: a box with the dragged item's title.
import type { CSSProperties } from 'react';
import { useLingui } from '@lingui/react/macro';
import { useSplitDragLabel, type DragKind } from './dragLabel.ts';

export function useGhostTitle(): string {
  const { t } = useLingui();
  const { title, kind } = useSplitDragLabel();
  if (title) return title;
  const fallback: Record<DragKind, string> = { channel: t`Channel`, dm: t`Direct message`, widget: t`Panel` };
  return kind ? fallback[kind] : t`New pane`;
}

export function GhostPane({ style }: { style: CSSProperties }) {
  const title = useGhostTitle();
  return (
    <div className="split-ghost" style={style} data-testid="split-ghost" aria-hidden="true">
      <div className="split-ghost__title">{title}</div>
    </div>
  );
}
