// Where a pane dragged over the main area would open: the nearest edge within
// reach, unless the pointer is over a channel or conversation list or outside
// the area they leave.
import type { SplitDirection } from './spec.ts';

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** How close to an edge of the area a list must lie to narrow it. */
export const LIST_EDGE_SLACK = 16;
/** With a list on the left, the left zone is measured from this far inside the area. */
export const LEFT_LIST_OFFSET = 120;
/** The share of the area a preview (and the opened pane) takes. */
export const SPLIT_SHARE = 0.4;

export interface ZoneInput {
  area: Box;
  lists: readonly Box[];
  x: number;
  y: number;
}

const inside = (box: Box, x: number, y: number) => x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;

export function splitZone({ area, lists, x, y }: ZoneInput): SplitDirection | null {
  let left = area.left;
  let right = area.right;
  let listOnLeft = false;
  for (const list of lists) {
    if (Math.abs(list.left - area.left) <= LIST_EDGE_SLACK) {
      left = Math.max(left, list.right);
      listOnLeft = true;
    } else if (Math.abs(list.right - area.right) <= LIST_EDGE_SLACK) {
      right = Math.min(right, list.left);
    }
  }
  if (lists.some((list) => inside(list, x, y))) return null;
  if (x < left || x > right || y < area.top || y > area.bottom) return null;
  const across = Math.max(80, 0.2 * (right - left));
  const down = Math.max(80, 0.2 * (area.bottom - area.top));
  const leftEdge = listOnLeft ? area.left + LEFT_LIST_OFFSET : left;
  const candidates: [SplitDirection, number, number][] = [
    ['left', x - leftEdge, across],
    ['right', right - x, across],
    ['above', y - area.top, down],
    ['below', area.bottom - y, down],
  ];
  let best: SplitDirection | null = null;
  let nearest = Infinity;
  for (const [zone, distance, threshold] of candidates) {
    if (distance < 0 || distance > threshold) continue;
    if (distance < nearest) {
      nearest = distance;
      best = zone;
    }
  }
  return best;
}
