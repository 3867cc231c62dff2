// Bulk selection of messages in a channel (drives the channel view's selection bar) and the list
// of messages whose embeds the user hid (kept in local storage).
import { proxy, useSnapshot } from 'valtio';

export const messageSelectionState = proxy({
  active: false,
  channelId: null as string | null,
  selectedIds: new Set<string>(),
  lastSelectedId: null as string | null,
});

export function enterSelectionMode(channelId: string): void {
  messageSelectionState.active = true;
  messageSelectionState.channelId = channelId;
  messageSelectionState.selectedIds = new Set();
  messageSelectionState.lastSelectedId = null;
}

export function exitSelectionMode(): void {
  messageSelectionState.active = false;
  messageSelectionState.channelId = null;
  messageSelectionState.selectedIds = new Set();
  messageSelectionState.lastSelectedId = null;
}

export function toggleMessageSelection(id: string): void {
  const next = new Set(messageSelectionState.selectedIds);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  messageSelectionState.selectedIds = next;
  messageSelectionState.lastSelectedId = id;
}

/** Selects every message between two (inclusive) in the given order. */
export function selectMessageRange(fromId: string, toId: string, orderedIds: readonly string[]): void {
  const a = orderedIds.indexOf(fromId);
  const b = orderedIds.indexOf(toId);
  if (a < 0 || b < 0) {
    toggleMessageSelection(toId);
    return;
  }
  const next = new Set(messageSelectionState.selectedIds);
  for (const id of orderedIds.slice(Math.min(a, b), Math.max(a, b) + 1)) next.add(id);
  messageSelectionState.selectedIds = next;
  messageSelectionState.lastSelectedId = toId;
}

export function selectAll(ids: readonly string[]): void {
  messageSelectionState.selectedIds = new Set(ids);
}

export function useMessageSelection() {
  return useSnapshot(messageSelectionState);
}

// --- hidden embeds --------------------------------------------------------------------------

export const SUPPRESSED_EMBEDS_KEY = 'velmor-suppressed-embeds';

function readSuppressed(): string[] {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(SUPPRESSED_EMBEDS_KEY) ?? '[]');
    return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
  } catch {
    return [];
  }
}

export const suppressedEmbedsState = proxy({ ids: new Set<string>(typeof localStorage === 'undefined' ? [] : readSuppressed()) });

export function toggleSuppressedEmbeds(messageId: string): void {
  const next = new Set(readSuppressed());
  if (next.has(messageId)) next.delete(messageId);
  else next.add(messageId);
  try {
    localStorage.setItem(SUPPRESSED_EMBEDS_KEY, JSON.stringify([...next]));
  } catch {
    /* storage full or off: the change holds for this page */
  }
  suppressedEmbedsState.ids = next;
}

export function useSuppressedEmbeds(): ReadonlySet<string> {
  return useSnapshot(suppressedEmbedsState).ids as ReadonlySet<string>;
}
