// The task view engine over a large channel: 5,000 rows through a
// two-condition filter, two sort keys and grouping by status. Prints the
// median time of one pass; nothing here fails on a slow machine.
import { afterAll, bench, describe } from 'vitest';
import { applyTaskView, type TaskRow, type TaskViewConfig } from './taskView.ts';

const ROWS = 5_000;
const GOAL_MS = 20;
const STATUSES = ['backlog', 'todo', 'in_progress', 'review', 'done', 'cancelled'];
const PRIORITIES = ['low', 'medium', 'high', 'urgent'];

const rows: TaskRow[] = Array.from({ length: ROWS }, (_, i) => ({
  id: String(100_000 + i),
  title: `task ${(i * 7919) % ROWS}`,
  description: '',
  status: STATUSES[i % STATUSES.length]!,
  priority: PRIORITIES[(i * 3) % PRIORITIES.length]!,
  dueDate: i % 5 === 0 ? null : `2026-${String((i % 12) + 1).padStart(2, '0')}-${String((i % 28) + 1).padStart(2, '0')}`,
  assigneeId: i % 4 === 0 ? null : `u${i % 9}`,
  attachments: [],
  authorName: 'User',
  position: (i * 37).toString(36),
  properties: { points: i % 13 },
}));

const config: TaskViewConfig = {
  filter: {
    op: 'and',
    conditions: [
      { type: 'condition', field: { source: 'field', key: 'priority' }, op: 'is_any_of', value: ['high', 'urgent', 'medium'] },
      { type: 'condition', field: { source: 'property', id: 'points' }, op: 'gt', value: 2 },
    ],
  },
  sort: [
    { field: { source: 'field', key: 'dueDate' }, direction: 'asc' },
    { field: { source: 'field', key: 'title' }, direction: 'desc' },
  ],
  groupBy: { source: 'field', key: 'status' },
};
const ORDER = ['backlog', 'todo', 'in_progress', 'review', 'done'];

const times: number[] = [];

afterAll(() => {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)] ?? 0;
  console.log(`[bench] task view: median ${median.toFixed(2)} ms (goal < ${GOAL_MS} ms) over ${ROWS.toLocaleString('en')} rows, ${sorted.length} runs`);
});

describe('task view', () => {
  bench('filter, sort by two keys and group 5,000 rows', () => {
    const start = performance.now();
    applyTaskView(rows, config, ORDER);
    times.push(performance.now() - start);
  });
});
