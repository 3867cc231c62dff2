// The rules of reordering the channel list by dragging: where a dropped channel
// lands, the order categories take when one is moved, which channels may be
// dragged into the workspace, and where the channel menu and its submenu open.
import { clampMenuToWindow } from '../../shell/layout/menuPlacement.ts';
import { UNCATEGORIZED_PREFIX, type CategoryGroup } from '../view/channelGroups.ts';

export type DropPosition = 'before' | 'after';

/** Kinds that open in a workspace pane (and offer "Open in split view"). */
const NOT_TEXT_LIKE = new Set(['voice', 'video', 'calendar', 'tasks', 'threads']);

export function isTextLike(type: string | null | undefined): boolean {
  return !NOT_TEXT_LIKE.has((type ?? 'text').toLowerCase());
}

/** Kinds that may have webhooks: no kind, "text" or "announcement". */
export function takesWebhooks(type: string | null | undefined): boolean {
  return !type || type === 'text' || type === 'announcement';
}

export const isSyntheticGroup = (id: string) => id.startsWith(UNCATEGORIZED_PREFIX);

/**
 * The position sent for a channel dropped before or after `targetId` in `group`: after the last
 * channel it follows the highest position (0 in an empty list), else it takes the target's
 * position (plus one for "after"), never below 0. Null when the target is not in the group.
 */
export function channelDropPosition(group: Pick<CategoryGroup, 'channels'>, draggedId: string, targetId: string, position: DropPosition): number | null {
  const target = group.channels.find((channel) => channel.id === targetId);
  if (!target) return null;
  const others = group.channels.filter((channel) => channel.id !== draggedId);
  if (position === 'after' && (others.length === 0 || others[others.length - 1].id === targetId)) {
    const highest = others.reduce((max, channel) => Math.max(max, channel.position ?? 0), -1);
    return highest + 1;
  }
  return Math.max(0, (target.position ?? 0) + (position === 'after' ? 1 : 0));
}

/**
 * The category order after dropping `draggedId` before or after `targetId`: every real category
 * (the synthetic group never takes part) with its new index as position. Null for a drop on itself
 * or on an unknown category.
 */
export function categoryMoveOrders(
  groups: readonly Pick<CategoryGroup, 'id'>[],
  draggedId: string,
  targetId: string,
  position: DropPosition,
): { categoryId: string; position: number }[] | null {
  if (draggedId === targetId) return null;
  const ids = groups.map((group) => group.id).filter((id) => !isSyntheticGroup(id));
  const i = ids.indexOf(draggedId);
  const j = ids.indexOf(targetId);
  if (i === -1 || j === -1) return null;
  ids.splice(i, 1);
  const at = position === 'before' ? (i < j ? j - 1 : j) : i < j ? j : j + 1;
  ids.splice(at, 0, draggedId);
  return ids.map((categoryId, index) => ({ categoryId, position: index }));
}

export const CHANNEL_MENU_WIDTH = 208;
export const CHANNEL_MENU_HEIGHT = 280;
const SUBMENU_WIDTH = 160;
const SUBMENU_HEIGHT = 200;
const SUBMENU_GAP = 2;

/** Where the channel menu opens for a pointer at (x, y): at the pointer, kept 8 px inside the window. */
export function channelMenuPosition(x: number, y: number, viewport: { width: number; height: number }): { left: number; top: number } {
  return clampMenuToWindow({ left: x, top: y, width: CHANNEL_MENU_WIDTH, height: CHANNEL_MENU_HEIGHT }, viewport);
}

/** Where the mute submenu opens beside its item: right of it, or left when it would overflow; lifted near the bottom. */
export function submenuPosition(item: { left: number; right: number; top: number }, viewport: { width: number; height: number }): { left: number; top: number; side: 'right' | 'left' } {
  const overflows = item.right + SUBMENU_GAP + SUBMENU_WIDTH > viewport.width;
  const left = overflows ? item.left - SUBMENU_GAP - SUBMENU_WIDTH : item.right + SUBMENU_GAP;
  const top = item.top + SUBMENU_HEIGHT > viewport.height ? viewport.height - SUBMENU_HEIGHT - 8 : item.top;
  return { left, top, side: overflows ? 'left' : 'right' };
}
