// The pure rules of the server administration pages: the pager of ten, the
// automod word list, the audit log's action labels, change and detail rows and
// day groups, and the arrow keys of the radio cards.

export const ADMIN_PAGE_SIZE = 10;

export interface PagerInfo {
  pages: number;
  from: number;
  to: number;
  /** The pager shows only when there is more than one page of rows. */
  shown: boolean;
}

/** Pages, the first and last row shown on `page`, and whether the pager shows. */
export function pagerInfo(page: number, total: number, size = ADMIN_PAGE_SIZE): PagerInfo {
  const pages = Math.max(1, Math.ceil(total / size));
  const to = Math.min(page * size, total);
  const from = to === 0 ? 0 : (page - 1) * size + 1;
  return { pages, from, to, shown: total > size };
}

/** The blocked words of the automod form: split at commas, trimmed, empties dropped. */
export function splitBlockedWords(text: string): string[] {
  return text
    .split(',')
    .map((word) => word.trim())
    .filter((word) => word !== '');
}

/** "member_ban" reads "Member Ban"; an empty action "Unknown". */
export function actionLabel(action: string | null | undefined): string {
  const words = (action ?? '').split('_').filter(Boolean);
  if (words.length === 0) return 'Unknown';
  return words.map((word) => word.charAt(0).toUpperCase() + word.slice(1)).join(' ');
}

export interface AuditChange {
  key: string;
  old_value?: unknown;
  new_value?: unknown;
}

export type DetailRow =
  | { kind: 'change'; key: string; oldValue: string; newValue: string }
  | { kind: 'added'; key: string; newValue: string }
  | { kind: 'removed'; key: string; oldValue: string }
  | { kind: 'detail'; key: string; value: string }
  | { kind: 'text'; value: string };

const present = (value: unknown) => value !== undefined && value !== null && value !== '';

/** A value as a detail row shows it: null "—", booleans "Yes"/"No", long texts cut at 80, objects as JSON. */
export function detailValue(value: unknown, yes = 'Yes', no = 'No'): string {
  if (value === null || value === undefined) return '—';
  if (typeof value === 'boolean') return value ? yes : no;
  if (typeof value === 'object') return JSON.stringify(value);
  const text = String(value);
  return text.length > 80 ? `${text.slice(0, 80)}…` : text;
}

/** The rows "View details" expands to: the changes, else the details object's non-empty values, else the details text. */
export function auditDetailRows(entry: { changes?: unknown; details?: unknown }, yes = 'Yes', no = 'No'): DetailRow[] {
  const changes = Array.isArray(entry.changes) ? (entry.changes as AuditChange[]) : [];
  if (changes.length > 0) {
    return changes.map((change) => {
      const key = String(change.key ?? '').replace(/_/g, ' ');
      const hasOld = present(change.old_value);
      const hasNew = present(change.new_value);
      if (hasNew && !hasOld) return { kind: 'added', key, newValue: detailValue(change.new_value, yes, no) };
      if (hasOld && !hasNew) return { kind: 'removed', key, oldValue: detailValue(change.old_value, yes, no) };
      return { kind: 'change', key, oldValue: detailValue(change.old_value, yes, no), newValue: detailValue(change.new_value, yes, no) };
    });
  }
  const details = entry.details;
  if (typeof details === 'string') return details ? [{ kind: 'text', value: details }] : [];
  if (details && typeof details === 'object') {
    return Object.entries(details as Record<string, unknown>)
      .filter(([, value]) => value !== undefined && value !== '')
      .map(([key, value]) => ({ kind: 'detail', key: key.replace(/_/g, ' '), value: detailValue(value, yes, no) }));
  }
  return [];
}

export function hasAuditDetails(entry: { changes?: unknown; details?: unknown; reason?: unknown }): boolean {
  const changes = Array.isArray(entry.changes) && entry.changes.length > 0;
  const details = typeof entry.details === 'string' ? entry.details !== '' : !!entry.details && typeof entry.details === 'object';
  return changes || details || (typeof entry.reason === 'string' && entry.reason !== '');
}

export type DayKey = 'today' | 'yesterday' | 'unknown' | string;

/** The day heading an entry falls under: "today", "yesterday", an ISO date, or "unknown". */
export function dayKey(timestamp: string | null | undefined, now: Date): DayKey {
  const at = timestamp ? new Date(timestamp) : null;
  if (!at || Number.isNaN(at.getTime())) return 'unknown';
  const day = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  if (day(at) === day(now)) return 'today';
  const yesterday = new Date(now);
  yesterday.setDate(now.getDate() - 1);
  if (day(at) === day(yesterday)) return 'yesterday';
  return day(at);
}

/** Entries grouped by day in their order. */
export function groupByDay<T extends { timestamp?: string | null }>(entries: readonly T[], now: Date): { key: DayKey; entries: T[] }[] {
  const groups: { key: DayKey; entries: T[] }[] = [];
  for (const entry of entries) {
    const key = dayKey(entry.timestamp, now);
    const last = groups[groups.length - 1];
    if (last && last.key === key) last.entries.push(entry);
    else groups.push({ key, entries: [entry] });
  }
  return groups;
}

/** The card a radio group's arrow key moves to, wrapping around; null for other keys. */
export function radioStep(index: number, key: string, count: number): number | null {
  if (key === 'ArrowDown' || key === 'ArrowRight') return (index + 1) % count;
  if (key === 'ArrowUp' || key === 'ArrowLeft') return (index - 1 + count) % count;
  return null;
}

/** The first 8 characters of an id with "…", or null without one. */
export function shortId(id: string | null | undefined): string | null {
  return id ? `${id.slice(0, 8)}…` : null;
}
