// The layout editor's reading of the page, without rendering: which editable
// regions are on screen and where, the row a movable region sits in, where a
// drag would drop it, and where the style popover opens.
import { isRegionId, regionConfig, type RegionId, type Side } from '../layout/panelLayoutStore.ts';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface TrackedRegion {
  id: RegionId;
  /** The id, ":" and the element's position among all marked elements. */
  key: string;
  index: number;
  box: Box;
}

export const MIN_REGION_WIDTH = 24;
export const MIN_REGION_HEIGHT = 16;
export const DRAG_THRESHOLD_PX = 4;
export const POPOVER_WIDTH = 260;

const boxOf = (element: Element): Box => {
  const rect = element.getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
};

export function markedElements(root: ParentNode = document): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>('[data-edit-region]'));
}

/** The catalogue regions of the page that are big enough to outline. */
export function collectRegions(root: ParentNode = document): TrackedRegion[] {
  const found: TrackedRegion[] = [];
  markedElements(root).forEach((element, index) => {
    const id = element.dataset.editRegion ?? '';
    if (!isRegionId(id)) return;
    const box = boxOf(element);
    if (box.width < MIN_REGION_WIDTH || box.height < MIN_REGION_HEIGHT) return;
    found.push({ id, key: `${id}:${index}`, index, box });
  });
  return found;
}

export function regionsSignature(regions: readonly TrackedRegion[]): string {
  return regions
    .map(({ key, box }) => `${key}@${Math.round(box.left)},${Math.round(box.top)},${Math.round(box.width)},${Math.round(box.height)}`)
    .join('|');
}

const ROWS: Partial<Record<RegionId, string>> = { channelList: 'server', memberList: 'below', homeFriends: 'home', dmProfile: 'dm' };

/** The row a movable region moves within, or null. */
export function rowOf(element: HTMLElement, region: RegionId): HTMLElement | null {
  if (region === 'dmList') return element.parentElement;
  const row = ROWS[region];
  return row ? element.closest<HTMLElement>(`[data-edit-row="${row}"]`) : null;
}

/** The row's box; a rail at the row's left (its right edge within the left third) is left out. */
export function rowBox(row: HTMLElement): Box {
  const box = boxOf(row);
  const rail = row.querySelector('[data-edit-region="rail"]');
  if (rail) {
    const railRight = rail.getBoundingClientRect().right;
    if (railRight > box.left && railRight <= box.left + box.width / 3) {
      return { left: railRight, top: box.top, width: box.left + box.width - railRight, height: box.height };
    }
  }
  return box;
}

export function sideAt(row: Box, x: number): Side {
  return x < row.left + row.width / 2 ? 'left' : 'right';
}

/** The drop box at the target end of the row: as wide as the region or half the row, whichever is smaller. */
export function dropBox(row: Box, regionWidth: number, to: Side): Box {
  const width = Math.min(regionWidth, row.width / 2);
  return { left: to === 'left' ? row.left : row.left + row.width - width, top: row.top, width, height: row.height };
}

export function popoverPlacement(button: Box, viewport: { width: number; height: number }): { left: number; top: number } {
  return {
    left: Math.max(8, Math.min(button.left + button.width - POPOVER_WIDTH, viewport.width - (POPOVER_WIDTH + 8))),
    top: Math.min(button.top + button.height + 6, viewport.height - 300),
  };
}

/** Movable regions with a default side can be dragged to the other side. */
export function isDraggable(region: RegionId): boolean {
  const config = regionConfig(region);
  return config.movable && !!config.defaultSide;
}
