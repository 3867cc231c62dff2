// Page lists for paged tables and the safe style value of an image address.

export const PAGE_GAP = '...';
export type PageEntry = number | typeof PAGE_GAP;

/** The entries a pager shows: every page up to 7, else the ends, the pages beside c and gap markers. */
export function pageList(current: number, total: number): PageEntry[] {
  if (total <= 7) return Array.from({ length: Math.max(0, total) }, (_, i) => i + 1);
  const out: PageEntry[] = [1];
  if (current > 3) out.push(PAGE_GAP);
  for (let p = Math.max(2, current - 1); p <= Math.min(total - 1, current + 1); p++) out.push(p);
  if (current < total - 2) out.push(PAGE_GAP);
  out.push(total);
  return out;
}

/** url("…") for a background image; backslashes first, then quotes, so nothing is escaped twice. */
export function cssUrl(address: string): string {
  return `url("${address.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}")`;
}
