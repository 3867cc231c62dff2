// The date groups of the saved-messages page and the sections of the notification inbox.

export type DayGroup = { kind: 'today' | 'yesterday' | 'week' | 'older' } | { kind: 'month'; date: Date };

function midnight(date: Date, offsetDays = 0): Date {
  const day = new Date(date.getFullYear(), date.getMonth(), date.getDate());
  day.setDate(day.getDate() + offsetDays);
  return day;
}

function parse(value: unknown): Date | null {
  if (typeof value !== 'string' || value === '') return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** A saved row's group: today, yesterday, this calendar week (from Sunday), else its month; "older" without a time. */
export function savedGroup(savedAt: unknown, now = new Date()): DayGroup {
  const date = parse(savedAt);
  if (!date) return { kind: 'older' };
  const today = midnight(now);
  if (date >= today) return { kind: 'today' };
  if (date >= midnight(now, -1)) return { kind: 'yesterday' };
  if (date >= midnight(now, -now.getDay())) return { kind: 'week' };
  return { kind: 'month', date: new Date(date.getFullYear(), date.getMonth(), 1) };
}

export const groupKey = (group: DayGroup) => (group.kind === 'month' ? `month-${group.date.getFullYear()}-${group.date.getMonth()}` : group.kind);

/** An inbox entry's section: today, yesterday, else this week. */
export function inboxSection(createdAt: unknown, now = new Date()): 'today' | 'yesterday' | 'week' {
  const date = parse(createdAt);
  if (date && date >= midnight(now)) return 'today';
  if (date && date >= midnight(now, -1)) return 'yesterday';
  return 'week';
}

/** Consecutive runs of rows with the same key, in list order. */
export function runsBy<T, K>(rows: readonly T[], keyOf: (row: T) => K, same: (a: K, b: K) => boolean = Object.is): { key: K; rows: T[] }[] {
  const runs: { key: K; rows: T[] }[] = [];
  for (const row of rows) {
    const key = keyOf(row);
    const last = runs.at(-1);
    if (last && same(last.key, key)) last.rows.push(row);
    else runs.push({ key, rows: [row] });
  }
  return runs;
}

/** Where an inbox entry leads: the friends view, or its channel (thread) with the message; null: nowhere. */
export function inboxEntryPath(entry: { type?: unknown; serverId?: unknown; channelId?: unknown; threadId?: unknown; messageId?: unknown }): string | null {
  if (entry.type === 'friend_request' || entry.type === 'friend_accepted') return '/dashboard?view=friends';
  if (typeof entry.serverId !== 'string' || !entry.serverId || typeof entry.channelId !== 'string' || !entry.channelId) return null;
  let path = `/servers/${entry.serverId}/channels/${entry.channelId}`;
  if (typeof entry.threadId === 'string' && entry.threadId) path += `/threads/${entry.threadId}`;
  if (typeof entry.messageId === 'string' && entry.messageId) path += `?msg=${encodeURIComponent(entry.messageId)}`;
  return path;
}
