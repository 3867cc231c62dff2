import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { applyTaskView, countTaskView, localDayOf, type FieldRef, type TaskRow, type TaskViewConfig } from './taskView.ts';

const f = (key: string): FieldRef => ({ source: 'field', key });
const p = (id: string): FieldRef => ({ source: 'property', id });

const row = (id: string, fields: Partial<TaskRow> = {}): TaskRow => ({
  id,
  title: id,
  description: '',
  status: 'todo',
  priority: 'medium',
  dueDate: null,
  attachments: [],
  authorName: 'User',
  ...fields,
});

const idsOf = (rows: readonly TaskRow[], config: TaskViewConfig, order: string[] = []) =>
  applyTaskView(rows, config, order).map((g) => `${g.key}:${g.rows.map((r) => r.id).join(',')}`);

let zone: string | undefined;
beforeAll(() => {
  // West of UTC: a UTC-midnight stamp read as a time would be the evening before.
  zone = process.env.TZ;
  process.env.TZ = 'America/New_York';
});
afterAll(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

describe('filter', () => {
  const rows = [
    row('a', { title: 'Write plan', priority: 'high', properties: { tags: ['x', 'y'], n: 5, done: true } }),
    row('b', { title: 'Review', priority: 'low', properties: { tags: ['z'], n: '7', done: false } }),
    row('c', { title: 'Ship', priority: 'medium', properties: { tags: [], n: 10 } }),
  ];
  const cases: [string, TaskViewConfig['filter'], string[]][] = [
    ['is_empty on an empty list', { type: 'condition', field: p('tags'), op: 'is_empty' }, ['c']],
    ['is_not_empty', { type: 'condition', field: p('tags'), op: 'is_not_empty' }, ['a', 'b']],
    ['contains, ignoring case', { type: 'condition', field: f('title'), op: 'contains', value: 'PLAN' }, ['a']],
    ['not_contains', { type: 'condition', field: f('title'), op: 'not_contains', value: 'plan' }, ['b', 'c']],
    ['is_any_of against a list value', { type: 'condition', field: p('tags'), op: 'is_any_of', value: ['y', 'z'] }, ['a', 'b']],
    ['is_any_of with one value', { type: 'condition', field: f('priority'), op: 'is_any_of', value: 'low' }, ['b']],
    ['is on a list value: any member', { type: 'condition', field: p('tags'), op: 'is', value: 'x' }, ['a']],
    ['is_not on a list value: no member', { type: 'condition', field: p('tags'), op: 'is_not', value: 'x' }, ['b', 'c']],
    ['is on a boolean', { type: 'condition', field: p('done'), op: 'is', value: true }, ['a']],
    ['gt only within one type (a text "7" is no number)', { type: 'condition', field: p('n'), op: 'gt', value: 4 }, ['a', 'c']],
    ['lt', { type: 'condition', field: p('n'), op: 'lt', value: 10 }, ['a']],
    ['gte', { type: 'condition', field: p('n'), op: 'gte', value: 10 }, ['c']],
    ['lte on texts', { type: 'condition', field: f('title'), op: 'lte', value: 'Ship' }, ['b', 'c']],
    ['an unknown op passes everything', { type: 'condition', field: f('title'), op: 'sounds_like', value: 'x' }, ['a', 'b', 'c']],
    ['and', { op: 'and', conditions: [{ type: 'condition', field: p('n'), op: 'gt', value: 1 }, { type: 'condition', field: f('priority'), op: 'is', value: 'high' }] }, ['a']],
    ['or', { op: 'or', conditions: [{ type: 'condition', field: f('priority'), op: 'is', value: 'low' }, { type: 'condition', field: f('priority'), op: 'is', value: 'high' }] }, ['a', 'b']],
    ['an empty group', { op: 'and', conditions: [] }, ['a', 'b', 'c']],
  ];
  it.each(cases)('%s', (_name, filter, expected) => {
    const [group] = applyTaskView(rows, { filter });
    expect(group!.rows.map((r) => r.id).sort()).toEqual(expected);
    expect(countTaskView(rows, { filter })).toBe(expected.length);
  });
});

describe('sort', () => {
  const due = [row('n1'), row('d2', { dueDate: '2026-03-02' }), row('n2', { dueDate: '  ' }), row('d1', { dueDate: '2026-03-01' })];
  it.each([
    ['asc', ['d1', 'd2', 'n1', 'n2']],
    ['desc', ['d2', 'd1', 'n1', 'n2']],
  ] as const)('by due date %s keeps tasks without one last, ties by id', (direction, expected) => {
    expect(idsOf(due, { sort: [{ field: f('dueDate'), direction }] })).toEqual([`:${expected.join(',')}`]);
  });

  it('collates numbers inside texts, breaks ties with the next key and then the id', () => {
    const rows = [row('3', { title: 'task 10' }), row('2', { title: 'task 2', priority: 'b' }), row('1', { title: 'task 2', priority: 'a' }), row('0', { title: 'task 2', priority: 'a' })];
    expect(idsOf(rows, { sort: [{ field: f('title'), direction: 'asc' }, { field: f('priority'), direction: 'asc' }] })).toEqual([':0,1,2,3']);
    expect(idsOf(rows, { sort: [{ field: f('title'), direction: 'desc' }] })).toEqual([':3,0,1,2']);
  });

  it('without keys: position (empty first), then creation time, then id', () => {
    const rows = [
      row('b', { position: 'k', createdAt: '2026-01-01' }),
      row('a', { position: 'k', createdAt: '2026-01-01' }),
      row('c', { position: 'a', createdAt: '2026-02-01' }),
      row('d', { createdAt: '2026-03-01' }),
      row('e', { position: 'k', createdAt: '2025-01-01' }),
    ];
    expect(idsOf(rows, {})).toEqual([':d,c,e,a,b']);
  });
});

describe('group', () => {
  it('puts a list value\'s row in each of its groups, orders groupOrder first and the empty group last', () => {
    const rows = [row('1', { properties: { tags: ['a', 'b'] } }), row('2', { properties: { tags: [] } }), row('3', { properties: { tags: ['c'] } }), row('4', { properties: { tags: ['z'] } })];
    expect(idsOf(rows, { groupBy: p('tags') }, ['z', 'b'])).toEqual(['z:4', 'b:1', 'a:1', 'c:3', ':2']);
  });

  it('without groupBy holds every row in one group with the empty key', () => {
    expect(applyTaskView([row('1'), row('2')], {})).toMatchObject([{ key: '', rows: [{ id: '1' }, { id: '2' }] }]);
  });
});

describe('dates', () => {
  it.each(['2026-03-05', '2026-03-05T00:00:00Z', '2026-03-05T00:00:00.000Z', '2026-03-05T00:00+00:00'])('reads %s as that local day', (value) => {
    expect(localDayOf(value)).toBe(new Date(2026, 2, 5).getTime());
  });

  it('runs west of UTC here', () => {
    expect(new Date('2026-03-05T00:00:00Z').getDate()).toBe(4);
  });
});
