// The rules of the message list's place, kept apart from the DOM so that they
// can be checked on their own: the at-bottom hysteresis, the top visible item,
// where a list opens, and how far a prepend moves the view.
import type { ScrollRecord } from '../../core/messages/index.ts';

/** Closer than this to the bottom enters the at-bottom state… */
export const ENTER_BOTTOM_PX = 30;
/** …and this far or farther leaves it. */
export const LEAVE_BOTTOM_PX = 100;
/** Older history loads when the scroll offset is under this. */
export const LOAD_OLDER_PX = 300;
/** Newer history loads when the distance from the bottom is under this. */
export const LOAD_NEWER_PX = 300;
/** Margin of the sentinels' observers. */
export const SENTINEL_MARGIN_PX = 200;
/** The bottom sentinel fires only this close to the bottom. */
export const NEWER_SENTINEL_MAX_PX = 150;
/** A load guard opens again after this long even when the items did not change. */
export const LOAD_GUARD_MS = 4000;

export function nextAtBottom(current: boolean, distanceFromBottom: number): boolean {
  return current ? distanceFromBottom < LEAVE_BOTTOM_PX : distanceFromBottom < ENTER_BOTTOM_PX;
}

/**
 * The first of `count` items (in content order) whose bottom edge lies below
 * `offset`, by bisection; -1 when none does.
 */
export function findTopVisibleIndex(count: number, edgeOf: (index: number) => { top: number; height: number }, offset: number): number {
  let low = 0;
  let high = count - 1;
  let found = -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    const { top, height } = edgeOf(middle);
    if (top + height > offset) {
      found = middle;
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return found;
}

/** A saved offset that no longer fits the content: beyond its height, or a height changed by more than half. */
export function isStale(saved: Pick<ScrollRecord, 'scrollOffset' | 'scrollSize'>, scrollHeight: number): boolean {
  return saved.scrollOffset > scrollHeight || Math.abs(scrollHeight - saved.scrollSize) > saved.scrollSize / 2;
}

export type Placement = { kind: 'host' } | { kind: 'offset'; offset: number } | { kind: 'unread' } | { kind: 'bottom' };

export interface PlacementInput {
  hasNewer: boolean;
  saved: ScrollRecord | null;
  /** The content top of an item by key; null when the item is not there. */
  topOf: (key: string) => number | null;
  scrollHeight: number;
  hasUnreadDivider: boolean;
}

/** Where a freshly mounted list goes once its first page is in. */
export function initialPlacement({ hasNewer, saved, topOf, scrollHeight, hasUnreadDivider }: PlacementInput): Placement {
  if (hasNewer) return { kind: 'host' };
  if (saved && !saved.isAtBottom) {
    let target: number | null = null;
    if (saved.anchorKey) {
      const top = topOf(saved.anchorKey);
      if (top === null) return { kind: 'bottom' };
      target = Math.max(0, top - saved.anchorOffset);
    }
    if (target === null && isStale(saved, scrollHeight)) return { kind: 'bottom' };
    return { kind: 'offset', offset: target ?? saved.scrollOffset };
  }
  if (!saved && hasUnreadDivider) return { kind: 'unread' };
  return { kind: 'bottom' };
}

export interface PrependSnapshot {
  scrollOffset: number;
  scrollHeight: number;
  anchorKey: string | null;
  anchorTop: number;
}

export type PrependOutcome = { keep: true } | { keep: false; offset: number | null };

/**
 * What to do with the view after the items changed under a prepend snapshot:
 * move by the anchor's shift, or by the growth when the anchor went; keep
 * the snapshot while the anchor has not moved and older history still loads.
 */
export function prependOutcome(snapshot: PrependSnapshot, anchorTop: number | null, scrollHeight: number, loadingOlder: boolean): PrependOutcome {
  if (snapshot.anchorKey !== null && anchorTop !== null) {
    const shift = anchorTop - snapshot.anchorTop;
    if (shift === 0) return loadingOlder ? { keep: true } : { keep: false, offset: null };
    return { keep: false, offset: snapshot.scrollOffset + shift };
  }
  const growth = scrollHeight - snapshot.scrollHeight;
  return { keep: false, offset: growth > 0 ? snapshot.scrollOffset + growth : null };
}

/** The key of the second message group: the anchor that keeps its place across a prepend. */
export function prependAnchorKey(keys: readonly string[]): string | null {
  let seen = 0;
  for (const key of keys) {
    if (key.startsWith('group-') && ++seen === 2) return key;
  }
  return null;
}

/** Row seeds of the skeleton rows: the minimal standard generator. */
export function skeletonRow(index: number, offset: number): { name: number; lines: number[]; image: { width: number; height: number } | null } {
  let seed = index + offset + 1;
  const next = () => {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647;
  };
  const name = 60 + Math.floor(next() * 80);
  const lineCount = 1 + Math.floor(next() * 3);
  const lines = Array.from({ length: lineCount }, () => 40 + Math.floor(next() * 55));
  const image = next() < 0.2 ? { width: 140 + Math.floor(next() * 200), height: 80 + Math.floor(next() * 120) } : null;
  return { name, lines, image };
}
