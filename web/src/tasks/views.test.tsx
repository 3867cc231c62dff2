// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { applyTaskView, type TaskRow } from '../core/tasks/index.ts';
import { boardColumns } from './TaskBoard.tsx';
import { DuePill } from './pills.tsx';
import { reorderNeighbours } from './TaskTable.tsx';

beforeEach(() => activateBaseLocale());
afterEach(cleanup);

const row = (id: string, status: string): TaskRow => ({ id, title: id, description: '', status, priority: 'medium', dueDate: null, attachments: [], authorName: 'User' });
const ORDER = ['backlog', 'todo', 'in_progress', 'review', 'done'];
const PINNED = ['todo', 'in_progress', 'review', 'done'];

describe('board columns', () => {
  it('shows the four pinned columns before "cancelled" when only cancelled tasks exist', () => {
    const groups = applyTaskView([row('1', 'cancelled'), row('2', 'cancelled')], { groupBy: { source: 'field', key: 'status' } }, ORDER);
    expect(boardColumns(groups, PINNED, ORDER).map((c) => `${c.key}:${c.rows.length}`)).toEqual(['todo:0', 'in_progress:0', 'review:0', 'done:0', 'cancelled:2']);
  });

  it('keeps the empty-value column last', () => {
    const groups = applyTaskView([row('1', ''), row('2', 'review')], { groupBy: { source: 'field', key: 'status' } }, ORDER);
    expect(boardColumns(groups, PINNED, ORDER).map((c) => c.key)).toEqual(['todo', 'in_progress', 'review', 'done', '']);
  });
});

describe('table reorder', () => {
  const order = ['a', 'b', 'c', 'd'];
  it.each([
    ['above the first row', 'd', { id: 'a', before: true }, { afterId: undefined, beforeId: 'a' }],
    ['below the last row', 'a', { id: 'd', before: false }, { afterId: 'd', beforeId: undefined }],
    ['between two rows', 'a', { id: 'c', before: true }, { afterId: 'b', beforeId: 'c' }],
    ['after a row, skipping the dragged one', 'c', { id: 'b', before: false }, { afterId: 'b', beforeId: 'd' }],
  ])('drops %s', (_name, dragged, target, expected) => {
    expect(reorderNeighbours(order, dragged, target)).toEqual(expected);
  });

  it('does nothing when dropped on itself', () => {
    expect(reorderNeighbours(order, 'b', { id: 'b', before: true })).toBeNull();
  });
});

describe('DuePill', () => {
  const now = new Date(2026, 5, 15, 14, 0);
  const pill = (value: string, settled = false) =>
    render(
      <I18nProvider i18n={i18n}>
        <DuePill value={value} locale="en-GB" settled={settled} now={now} />
      </I18nProvider>,
    ).container.firstElementChild as HTMLElement;

  it('says "Today" for today and emphasises it on an open task', () => {
    const today = pill('2026-06-15');
    expect(today.textContent).toBe('Today');
    expect(today.className).toContain('tk-due--alert');
  });

  it('marks an overdue date of an open task, but not of a settled one', () => {
    const overdue = pill('2026-06-10T00:00:00Z');
    expect(overdue.textContent).toBe('10 Jun (overdue)');
    expect(overdue.className).toContain('tk-due--alert');
    const settled = pill('2026-06-10', true);
    expect(settled.textContent).toBe('10 Jun');
    expect(settled.className).not.toContain('tk-due--alert');
  });

  it('adds the year for another year, and "—" without a date', () => {
    expect(pill('2027-01-03').textContent).toBe('3 Jan 2027');
    expect(pill('').textContent).toBe('—');
  });
});
