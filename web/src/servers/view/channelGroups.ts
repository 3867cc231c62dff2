// The channel list's model: a server's channels grouped by category with the
// "Uncategorized" group, the collapsed categories kept per server, the badge
// of a channel row, and the colour of a category's name.
import { useCallback, useState } from 'react';
import type { Category, Channel } from '../../core/records/index.ts';

export const UNCATEGORIZED_PREFIX = 'uncategorized-';

export type CategoryGroup = Category & { channels: Channel[] };

const byPosition = <T extends { position?: number | null }>(items: readonly T[]): T[] => [...items].sort((a, b) => (a.position ?? 0) - (b.position ?? 0));

const NO_CATEGORY = new Set(['', 'uncategorized', 'null']);

/** The channels of one server, even when the store's entry holds others too. */
export function channelsOfServer(channels: readonly Channel[] | undefined, serverId: string): Channel[] {
  const list = channels ?? [];
  return list.some((channel) => channel.serverId && channel.serverId !== serverId) ? list.filter((channel) => channel.serverId === serverId) : [...list];
}

export function groupChannels(channels: readonly Channel[], categories: readonly Category[], serverId: string): CategoryGroup[] {
  const known = new Set(categories.map((category) => category.id));
  const groups: CategoryGroup[] = categories.map((category) => ({
    ...category,
    channels: byPosition(channels.filter((channel) => channel.categoryId === category.id)),
  }));
  const loose = channels.filter((channel) => {
    const id = channel.categoryId;
    return id === null || id === undefined || NO_CATEGORY.has(id) || !known.has(id);
  });
  if (loose.length > 0) {
    groups.push({ id: `${UNCATEGORIZED_PREFIX}${serverId}`, name: 'Uncategorized', serverId, position: 999999, channels: byPosition(loose) });
  }
  return byPosition(groups);
}

/** The colour of a category's name, or null for the default (empty and the two stock colours). */
export function categoryColor(color: string | null | undefined): string | null {
  const value = (color ?? '').trim();
  if (!value || ['#5865f2', '#99aab5'].includes(value.toLowerCase())) return null;
  return value;
}

/** The badge text of a count: nothing at 0, "99+" above 99. */
export function badgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > 99 ? '99+' : String(count);
}

/** What a channel row shows: the badge figure (0 for none). */
export function channelBadge(unread: number, mentions: number, selected: boolean, hidden: boolean): number {
  if (selected || hidden) return 0;
  return Math.max(unread > 0 ? unread : 0, Math.max(0, mentions));
}

// --- collapsed categories ----------------------------------------------------------------

export const collapsedKey = (serverId: string) => `collapsed-categories-${serverId}`;

export function readCollapsed(serverId: string | null | undefined): Record<string, boolean> {
  if (!serverId) return {};
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(collapsedKey(serverId)) ?? '{}');
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const out: Record<string, boolean> = {};
    for (const [id, value] of Object.entries(parsed)) if (typeof value === 'boolean') out[id] = value;
    return out;
  } catch {
    return {};
  }
}

function writeCollapsed(serverId: string | null | undefined, value: Record<string, boolean>): void {
  if (!serverId) return;
  try {
    localStorage.setItem(collapsedKey(serverId), JSON.stringify(value));
  } catch {
    // Kept for this page.
  }
}

export function useCollapsedCategories(serverId: string | null | undefined) {
  const [state, setState] = useState(() => ({ serverId, collapsed: readCollapsed(serverId) }));
  let current = state;
  if (state.serverId !== serverId) {
    current = { serverId, collapsed: readCollapsed(serverId) };
    setState(current);
  }
  const collapsed = current.collapsed;
  const setCollapsed = useCallback(
    (next: Record<string, boolean>) => {
      writeCollapsed(serverId, next);
      setState({ serverId, collapsed: next });
    },
    [serverId],
  );
  const toggle = useCallback(
    (id: string) => {
      setState((previous) => {
        const next = { ...previous.collapsed, [id]: !previous.collapsed[id] };
        writeCollapsed(serverId, next);
        return { serverId, collapsed: next };
      });
    },
    [serverId],
  );
  const isCollapsed = useCallback((id: string) => collapsed[id] === true, [collapsed]);
  return { collapsed, toggle, isCollapsed, setCollapsed };
}
