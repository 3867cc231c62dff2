// The query engine behind the task views: filter conditions over task rows,
// a multi-key sort that keeps empty values last in both directions, and
// grouping with a preferred group order (a list value puts its row in several
// groups). Date-only values and UTC-midnight stamps are local calendar days.
import type { Task } from '../records/index.ts';

export type TaskRow = Task & { properties?: Record<string, unknown>; position?: string };

export type FieldRef = { source: 'field'; key: string } | { source: 'property'; id: string };

export interface TaskCondition {
  type: 'condition';
  field: FieldRef;
  op: string;
  value?: unknown;
}

export interface TaskConditionGroup {
  op: 'and' | 'or';
  conditions: (TaskCondition | TaskConditionGroup)[];
}

export interface TaskSort {
  field: FieldRef;
  direction: 'asc' | 'desc';
}

export interface TaskViewConfig {
  filter?: TaskCondition | TaskConditionGroup | null;
  sort?: TaskSort[];
  groupBy?: FieldRef | null;
  widths?: Record<string, number>;
}

export interface TaskGroup {
  key: string;
  value: unknown;
  rows: TaskRow[];
}

export const fieldKey = (ref: FieldRef): string => (ref.source === 'field' ? `f:${ref.key}` : `p:${ref.id}`);

export function valueOf(row: TaskRow, ref: FieldRef): unknown {
  return ref.source === 'field' ? row[ref.key] : row.properties?.[ref.id];
}

export function isEmptyValue(value: unknown): boolean {
  if (value === null || value === undefined) return true;
  if (typeof value === 'string') return value.trim() === '';
  return Array.isArray(value) && value.length === 0;
}

type Comparable = number | string | null;

function textOfMember(value: unknown): string {
  return typeof value === 'string' ? value : typeof value === 'object' && value !== null ? JSON.stringify(value) : String(value);
}

export function comparableOf(value: unknown): Comparable {
  if (value === null || value === undefined) return null;
  if (typeof value === 'number') return value;
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'string') return value;
  if (Array.isArray(value)) return value.map(textOfMember).sort().join(',');
  return JSON.stringify(value);
}

function searchFormOf(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (Array.isArray(value)) return value.map(textOfMember).join(' ');
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

const DAY_ONLY = /^(\d{4})-(\d{2})-(\d{2})(?:T00:00(?::00(?:\.0+)?)?(?:Z|[+-]00:?00))?$/;

/** A date value as local-midnight milliseconds (a day) or a time; null when it has no date. */
export function dateValueOf(value: unknown): number | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  const text = value.trim();
  const day = DAY_ONLY.exec(text);
  if (day) {
    const date = new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3]));
    return Number.isNaN(date.getTime()) ? null : date.getTime();
  }
  const time = Date.parse(text);
  return Number.isNaN(time) ? null : time;
}

/** Local midnight of the day a date value falls on. */
export function localDayOf(value: unknown): number | null {
  const time = dateValueOf(value);
  if (time === null) return null;
  const date = new Date(time);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

const members = (value: unknown): unknown[] => (Array.isArray(value) ? value : [value]);

function same(a: unknown, b: unknown): boolean {
  return comparableOf(a) === comparableOf(b);
}

function passes(row: TaskRow, condition: TaskCondition): boolean {
  const value = valueOf(row, condition.field);
  switch (condition.op) {
    case 'is_empty':
      return isEmptyValue(value);
    case 'is_not_empty':
      return !isEmptyValue(value);
    case 'contains':
      return searchFormOf(value).toLowerCase().includes(searchFormOf(condition.value).toLowerCase());
    case 'not_contains':
      return !searchFormOf(value).toLowerCase().includes(searchFormOf(condition.value).toLowerCase());
    case 'is_any_of': {
      const wanted = members(condition.value);
      return members(value).some((member) => wanted.some((w) => same(member, w)));
    }
    case 'is':
      return Array.isArray(value) ? value.some((member) => same(member, condition.value)) : same(value, condition.value);
    case 'is_not':
      return Array.isArray(value) ? !value.some((member) => same(member, condition.value)) : !same(value, condition.value);
    case 'gt':
    case 'lt':
    case 'gte':
    case 'lte': {
      const a = comparableOf(value);
      const b = comparableOf(condition.value);
      if (a === null || b === null || typeof a !== typeof b) return false;
      if (condition.op === 'gt') return a > b;
      if (condition.op === 'lt') return a < b;
      if (condition.op === 'gte') return a >= b;
      return a <= b;
    }
    default:
      return true;
  }
}

function passesTree(row: TaskRow, node: TaskCondition | TaskConditionGroup | null | undefined): boolean {
  if (!node) return true;
  if ('type' in node && node.type === 'condition') return passes(row, node);
  const group = node as TaskConditionGroup;
  if (!group.conditions || group.conditions.length === 0) return true;
  return group.op === 'or' ? group.conditions.some((c) => passesTree(row, c)) : group.conditions.every((c) => passesTree(row, c));
}

const collator = new Intl.Collator(undefined, { numeric: true });
const textOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
const PLAIN_ASCII = /^[ -~]*$/;

/**
 * Numeric collation of plain ASCII texts without the collator's cost: digit
 * runs compare as numbers, the rest ignoring case, then exactly. Used only
 * when every value of a sort key is plain ASCII, so one sort never mixes it
 * with the collator.
 */
function naturalAscii(a: string, b: string): number {
  if (a === b) return 0;
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    let ca = a.charCodeAt(i);
    let cb = b.charCodeAt(j);
    const da = ca >= 48 && ca <= 57;
    const db = cb >= 48 && cb <= 57;
    if (da && db) {
      // Compare the two digit runs as numbers: skip leading zeros, then length, then digits.
      while (i < a.length && a.charCodeAt(i) === 48) i++;
      while (j < b.length && b.charCodeAt(j) === 48) j++;
      let ei = i;
      let ej = j;
      while (ei < a.length && a.charCodeAt(ei) >= 48 && a.charCodeAt(ei) <= 57) ei++;
      while (ej < b.length && b.charCodeAt(ej) >= 48 && b.charCodeAt(ej) <= 57) ej++;
      if (ei - i !== ej - j) return ei - i - (ej - j);
      for (; i < ei; i++, j++) {
        const d = a.charCodeAt(i) - b.charCodeAt(j);
        if (d !== 0) return d;
      }
      continue;
    }
    if (ca >= 65 && ca <= 90) ca += 32;
    if (cb >= 65 && cb <= 90) cb += 32;
    if (ca !== cb) return ca - cb;
    i++;
    j++;
  }
  if (a.length - i !== b.length - j) return a.length - i - (b.length - j);
  return textOrder(a, b);
}

type Key = { empty: boolean; value: Comparable };

function sortRows(rows: TaskRow[], sort: TaskSort[] | undefined): TaskRow[] {
  if (!sort || sort.length === 0) {
    return [...rows].sort(
      (a, b) =>
        textOrder(String(a.position ?? ''), String(b.position ?? '')) ||
        textOrder(String(a.createdAt ?? ''), String(b.createdAt ?? '')) ||
        textOrder(a.id, b.id),
    );
  }
  // Each row's comparable values are worked out once.
  const keyed = rows.map((row) => ({
    row,
    keys: sort.map((s): Key => {
      const value = valueOf(row, s.field);
      return { empty: isEmptyValue(value), value: comparableOf(value) };
    }),
  }));
  const texts = sort.map((_, i) =>
    keyed.every(({ keys }) => keys[i]!.empty || typeof keys[i]!.value === 'number' || PLAIN_ASCII.test(String(keys[i]!.value)))
      ? naturalAscii
      : collator.compare,
  );
  keyed.sort((a, b) => {
    for (let i = 0; i < sort.length; i++) {
      const x = a.keys[i]!;
      const y = b.keys[i]!;
      if (x.empty && y.empty) continue;
      if (x.empty) return 1;
      if (y.empty) return -1;
      const order =
        typeof x.value === 'number' && typeof y.value === 'number' ? x.value - y.value : texts[i]!(String(x.value), String(y.value));
      if (order !== 0) return sort[i]!.direction === 'desc' ? -order : order;
    }
    return textOrder(a.row.id, b.row.id);
  });
  return keyed.map((k) => k.row);
}

function groupRows(rows: TaskRow[], groupBy: FieldRef | null | undefined, groupOrder: readonly string[] = []): TaskGroup[] {
  if (!groupBy) return [{ key: '', value: null, rows }];
  const groups = new Map<string, TaskGroup>();
  const add = (key: string, value: unknown, row: TaskRow) => {
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { key, value, rows: [] }));
    group.rows.push(row);
  };
  for (const row of rows) {
    const value = valueOf(row, groupBy);
    if (isEmptyValue(value)) add('', null, row);
    else if (Array.isArray(value)) for (const member of new Set(value.map(textOfMember))) add(member, member, row);
    else add(textOfMember(value), value, row);
  }
  const rank = new Map(groupOrder.map((key, index) => [key, index]));
  return [...groups.values()].sort((a, b) => {
    if (a.key === '' || b.key === '') return a.key === '' ? (b.key === '' ? 0 : 1) : -1;
    const ra = rank.get(a.key);
    const rb = rank.get(b.key);
    if (ra !== undefined || rb !== undefined) return (ra ?? Number.MAX_SAFE_INTEGER) - (rb ?? Number.MAX_SAFE_INTEGER);
    return textOrder(a.key, b.key);
  });
}

/** Filter, then sort, then group. */
export function applyTaskView(rows: readonly TaskRow[], config: TaskViewConfig, groupOrder: readonly string[] = []): TaskGroup[] {
  const passing = config.filter ? rows.filter((row) => passesTree(row, config.filter)) : [...rows];
  return groupRows(sortRows(passing, config.sort), config.groupBy, groupOrder);
}

/** The number of rows passing the filter (all rows without one). */
export function countTaskView(rows: readonly TaskRow[], config: TaskViewConfig): number {
  return config.filter ? rows.filter((row) => passesTree(row, config.filter)).length : rows.length;
}
