// The table view: one section per group with its rows, an "Add task" row per
// group, a delete control per row, and reordering by dragging a row (a mouse
// anywhere outside the row's controls, touch and pen on the handle only).
import { Fragment, useMemo, useRef, useState, type ReactNode } from 'react';
import { t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { applyTaskView, fieldKey, valueOf, type FieldRef, type TaskRow, type TaskViewConfig } from '../core/tasks/index.ts';
import { usePointerDrag } from './pointerDrag.ts';

export interface TaskColumn {
  ref: FieldRef;
  label: ReactNode;
  width?: number;
  render?: (row: TaskRow) => ReactNode;
}

export interface TaskTableProps {
  rows: readonly TaskRow[];
  columns: TaskColumn[];
  config: TaskViewConfig;
  groupOrder?: readonly string[];
  groupLabel?: (key: string, value: unknown) => ReactNode;
  onOpenTask: (taskId: string) => void;
  onCreateTask?: (groupValue: unknown) => void;
  emptyLabel?: ReactNode;
  onReorder?: (taskId: string, afterId: string | undefined, beforeId: string | undefined) => void;
  onDeleteTask?: (taskId: string) => void;
}

/** A group key for a heading: underscores and dashes as spaces, the first letter upper case. */
export function humanise(key: string): string {
  if (!key) return t`No value`;
  const text = key.replace(/[_-]+/g, ' ').toLowerCase();
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function cellText(value: unknown): ReactNode {
  if (value === null || value === undefined || value === '') return '—';
  if (Array.isArray(value)) return value.join(', ');
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

const CONTROL = 'button, input, select, textarea, a, [role="button"], [data-task-control]';

export interface DropTarget {
  id: string;
  before: boolean;
}

/** The neighbours of a drop in the flattened list without the dragged row. */
export function reorderNeighbours(order: readonly string[], dragged: string, target: DropTarget): { afterId?: string; beforeId?: string } | null {
  if (target.id === dragged) return null;
  const rest = order.filter((id) => id !== dragged);
  const index = rest.indexOf(target.id);
  if (index < 0) return null;
  return target.before ? { afterId: rest[index - 1], beforeId: target.id } : { afterId: target.id, beforeId: rest[index + 1] };
}

export function TaskTable({
  rows,
  columns,
  config,
  groupOrder = [],
  groupLabel,
  onOpenTask,
  onCreateTask,
  emptyLabel,
  onReorder,
  onDeleteTask,
}: TaskTableProps) {
  const groups = useMemo(() => applyTaskView(rows, config, groupOrder), [rows, config, groupOrder]);
  const order = useMemo(() => [...new Set(groups.flatMap((g) => g.rows.map((r) => r.id)))], [groups]);
  const rowElements = useRef(new Map<string, HTMLElement>());
  const [target, setTarget] = useState<DropTarget | null>(null);

  const targetAt = (y: number): DropTarget | null => {
    let last: string | null = null;
    for (const id of order) {
      const element = rowElements.current.get(id);
      if (!element) continue;
      const rect = element.getBoundingClientRect();
      last = id;
      if (rect.bottom > y) return { id, before: y < rect.top + rect.height / 2 };
    }
    return last ? { id: last, before: false } : null;
  };

  const { drag, press } = usePointerDrag({
    onMove: (_x, y) => setTarget(targetAt(y)),
    onDrop: (id, _x, y) => {
      setTarget(null);
      const at = targetAt(y);
      const neighbours = at ? reorderNeighbours(order, id, at) : null;
      if (neighbours) onReorder?.(id, neighbours.afterId, neighbours.beforeId);
    },
    onCancel: () => setTarget(null),
  });

  const widthOf = (column: TaskColumn, index: number): string | undefined => {
    if (index === 0) return undefined;
    return `${column.width ?? config.widths?.[fieldKey(column.ref)] ?? 160}px`;
  };
  const template = columns.map((c, i) => (i === 0 ? 'minmax(260px, 1fr)' : widthOf(c, i))).join(' ') + (onDeleteTask ? ' 40px' : '');
  const grouped = Boolean(config.groupBy);
  const draggedRow = drag ? rows.find((r) => r.id === drag.id) : undefined;

  if (order.length === 0 && !onCreateTask) {
    return <div className="tk-empty">{emptyLabel ?? <Trans>Nothing here yet.</Trans>}</div>;
  }

  return (
    <div className="tk-table" role="table" data-testid="task-table" style={{ ['--tk-columns' as string]: template }}>
      <div className="tk-table__head" role="row">
        {columns.map((column) => (
          <div key={fieldKey(column.ref)} role="columnheader" className="tk-table__cell">
            {column.label}
          </div>
        ))}
        {onDeleteTask && <div role="columnheader" className="tk-table__cell" />}
      </div>
      {order.length === 0 && <div className="tk-empty">{emptyLabel ?? <Trans>Nothing here yet.</Trans>}</div>}
      {groups.map((group) => (
        <Fragment key={group.key}>
          {grouped && (
            <div className="tk-table__group" role="row">
              {groupLabel ? groupLabel(group.key, group.value) : humanise(group.key)}
              <span className="tk-count">{group.rows.length}</span>
            </div>
          )}
          {group.rows.map((row) => {
            const isTarget = target && drag && target.id === row.id && target.id !== drag.id;
            return (
              <div
                key={`${group.key}:${row.id}`}
                ref={(element) => {
                  if (element) rowElements.current.set(row.id, element);
                  else rowElements.current.delete(row.id);
                }}
                role="row"
                data-task-id={row.id}
                className={`tk-table__row${drag?.id === row.id ? ' is-dragging' : ''}${isTarget ? (target.before ? ' drop-before' : ' drop-after') : ''}`}
                onClick={() => onOpenTask(row.id)}
                onPointerDown={
                  onReorder
                    ? (event) => {
                        if (event.pointerType !== 'mouse') return;
                        if ((event.target as HTMLElement).closest(CONTROL)) return;
                        press(event, row.id);
                      }
                    : undefined
                }
              >
                {columns.map((column, index) => (
                  <div key={fieldKey(column.ref)} role="cell" className="tk-table__cell">
                    {index === 0 && onReorder && (
                      <span
                        className="tk-handle"
                        data-task-control
                        aria-hidden="true"
                        onPointerDown={(event) => {
                          event.stopPropagation();
                          press(event, row.id);
                        }}
                      >
                        ⠿
                      </span>
                    )}
                    {column.render
                      ? column.render(row)
                      : index === 0
                        ? String(valueOf(row, column.ref) ?? '') || <Trans>Untitled</Trans>
                        : cellText(valueOf(row, column.ref))}
                  </div>
                ))}
                {onDeleteTask && (
                  <div role="cell" className="tk-table__cell">
                    <button
                      type="button"
                      className="tk-row-delete"
                      aria-label={t`Delete task`}
                      title={t`Delete task`}
                      onClick={(event) => {
                        event.stopPropagation();
                        onDeleteTask(row.id);
                      }}
                    >
                      ×
                    </button>
                  </div>
                )}
              </div>
            );
          })}
          {onCreateTask && (
            <button type="button" className="tk-table__add" onClick={() => onCreateTask(group.value)}>
              + <Trans>Add task</Trans>
            </button>
          )}
        </Fragment>
      ))}
      {drag && draggedRow && (
        <div className="tk-drag-ghost" style={{ left: drag.x + 12, top: drag.y + 8 }} aria-hidden="true">
          {String(valueOf(draggedRow, columns[0]!.ref) ?? '') || t`Untitled`}
        </div>
      )}
    </div>
  );
}
