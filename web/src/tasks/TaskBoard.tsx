// The board view: one column per group (pinned values keep a column even when
// empty), cards with their meta, and moving a card to another column by
// dragging it with the mouse.
import { useMemo, useRef, useState, type ReactNode } from 'react';
import { t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { applyTaskView, type TaskGroup, type TaskRow, type TaskViewConfig } from '../core/tasks/index.ts';
import { usePointerDrag } from './pointerDrag.ts';
import { humanise } from './TaskTable.tsx';

export interface TaskBoardProps {
  rows: readonly TaskRow[];
  config: TaskViewConfig;
  groupOrder?: readonly string[];
  pinned?: readonly string[];
  groupLabel?: (key: string, value: unknown) => ReactNode;
  onOpenTask: (taskId: string) => void;
  onMoveTask?: (taskId: string, groupValue: unknown) => void;
  onCreateTask?: (groupValue: unknown) => void;
  card?: { done?: (row: TaskRow) => boolean; meta?: (row: TaskRow) => ReactNode };
  canEdit?: boolean;
}

/** The board's columns: the groups, plus an empty column for each pinned value without one. */
export function boardColumns(groups: TaskGroup[], pinned: readonly string[], groupOrder: readonly string[]): TaskGroup[] {
  const columns = [...groups];
  let added = false;
  for (const value of pinned) {
    if (!columns.some((c) => c.key === value)) {
      columns.push({ key: value, value, rows: [] });
      added = true;
    }
  }
  if (!added) return columns;
  const order = groupOrder.length > 0 ? groupOrder : pinned;
  const rank = (key: string) => {
    if (key === '') return Number.MAX_SAFE_INTEGER;
    const index = order.indexOf(key);
    return index < 0 ? order.length : index;
  };
  return columns
    .map((column, index) => ({ column, index }))
    .sort((a, b) => rank(a.column.key) - rank(b.column.key) || a.index - b.index)
    .map(({ column }) => column);
}

export function TaskBoard({ rows, config, groupOrder = [], pinned = [], groupLabel, onOpenTask, onMoveTask, onCreateTask, card, canEdit = false }: TaskBoardProps) {
  const columns = useMemo(
    () => (config.groupBy ? boardColumns(applyTaskView(rows, config, groupOrder), pinned, groupOrder) : []),
    [rows, config, groupOrder, pinned],
  );
  const columnElements = useRef(new Map<string, HTMLElement>());
  const [over, setOver] = useState<string | null>(null);

  const columnAt = (x: number, y: number): TaskGroup | undefined => {
    for (const column of columns) {
      const rect = columnElements.current.get(column.key)?.getBoundingClientRect();
      if (rect && x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom) return column;
    }
    return undefined;
  };

  const { drag, press } = usePointerDrag({
    onMove: (x, y) => setOver(columnAt(x, y)?.key ?? null),
    onDrop: (id, x, y) => {
      setOver(null);
      const target = columnAt(x, y);
      if (!target) return;
      const from = columns.find((c) => c.rows.some((r) => r.id === id));
      if (from && from.key === target.key) return;
      onMoveTask?.(id, target.value);
    },
    onCancel: () => setOver(null),
  });

  if (!config.groupBy) {
    return (
      <div className="tk-empty">
        <Trans>Pick a property to group by, and the board gets its columns.</Trans>
      </div>
    );
  }

  const labelOf = (column: TaskGroup) => (groupLabel ? groupLabel(column.key, column.value) : humanise(column.key));
  const dragged = drag ? rows.find((r) => r.id === drag.id) : undefined;

  return (
    <div className="tk-board" data-testid="task-board">
      {columns.map((column) => {
        const name = labelOf(column);
        const plainName = typeof name === 'string' ? name : humanise(column.key);
        return (
          <section
            key={column.key}
            ref={(element) => {
              if (element) columnElements.current.set(column.key, element);
              else columnElements.current.delete(column.key);
            }}
            className={`tk-column${over === column.key && drag ? ' is-over' : ''}`}
            data-column={column.key}
            aria-label={plainName}
          >
            <header className="tk-column__head">
              {name}
              <span className="tk-count">{column.rows.length}</span>
              {onCreateTask && (
                <button
                  type="button"
                  className="tk-column__add"
                  aria-label={t`Add a task to ${plainName}`}
                  title={t`Add a task to ${plainName}`}
                  onClick={() => onCreateTask(column.value)}
                >
                  +
                </button>
              )}
            </header>
            <div className="tk-column__cards">
              {column.rows.length === 0 && (
                <div className="tk-column__empty">
                  <Trans>Nothing here</Trans>
                </div>
              )}
              {column.rows.map((row) => {
                const done = card?.done?.(row) ?? false;
                return (
                  <div
                    key={row.id}
                    role="button"
                    tabIndex={0}
                    className={`tk-card${done ? ' is-done' : ''}${drag?.id === row.id ? ' is-dragging' : ''}`}
                    data-task-id={row.id}
                    onClick={() => onOpenTask(row.id)}
                    onKeyDown={(event) => {
                      if (event.key === 'Enter') onOpenTask(row.id);
                    }}
                    onPointerDown={canEdit && onMoveTask ? (event) => event.pointerType === 'mouse' && press(event, row.id) : undefined}
                  >
                    <div className="tk-card__title">
                      {done && (
                        <span className="tk-card__done" aria-hidden="false">
                          <span className="tk-sr">
                            <Trans>Done:</Trans>{' '}
                          </span>
                          ✓
                        </span>
                      )}
                      {row.title || <Trans>Untitled</Trans>}
                    </div>
                    {card?.meta && <div className="tk-card__meta">{card.meta(row)}</div>}
                  </div>
                );
              })}
            </div>
            {onCreateTask && (
              <button type="button" className="tk-column__foot" onClick={() => onCreateTask(column.value)}>
                + <Trans>Add task</Trans>
              </button>
            )}
          </section>
        );
      })}
      {drag && dragged && (
        <div className="tk-drag-ghost" style={{ left: drag.x + 12, top: drag.y + 8 }} aria-hidden="true">
          {dragged.title || t`Untitled`}
        </div>
      )}
    </div>
  );
}
