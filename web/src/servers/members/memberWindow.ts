// The member list's window of requested rows: it starts with rows 0 to 100
// and grows by 50 once the last rendered row comes within 20 of its end. The
// back end answers at most 1,000 rows per request, so a longer window is
// asked for in slices: a growth asks for the window's last 1,000 rows (the
// rows before them are already held), a full refresh for every slice.
export const FIRST_WINDOW = 100;
export const WINDOW_STEP = 50;
export const GROW_MARGIN = 20;
export const GROW_QUIET_MS = 150;
export const AWAY_REFRESH_MS = 60_000;
/** The most rows one request may cover. */
export const MAX_REQUEST_ROWS = 1000;

/** An inclusive range of row indexes, as the back end takes it. */
export interface RowRange {
  start: number;
  end: number;
}

/** The rows to ask for when the window grows to `windowEnd` (exclusive): its last slice. */
export function grownRange(windowEnd: number): RowRange {
  return { start: Math.max(0, windowEnd - MAX_REQUEST_ROWS), end: windowEnd - 1 };
}

/** The slices that ask for the whole window again, first to last. */
export function windowSlices(windowEnd: number): RowRange[] {
  const slices: RowRange[] = [];
  for (let start = 0; start < windowEnd; start += MAX_REQUEST_ROWS) {
    slices.push({ start, end: Math.min(windowEnd, start + MAX_REQUEST_ROWS) - 1 });
  }
  return slices;
}

/** The window's new end when the last rendered row is `lastIndex`, else null (no growth). */
export function grownWindowEnd(lastIndex: number, windowEnd: number, total: number): number | null {
  if (windowEnd >= total) return null;
  if (lastIndex < windowEnd - GROW_MARGIN) return null;
  return windowEnd + WINDOW_STEP;
}

/** The busiest voice channel of those with participants (ties: the first listed), or null. */
export function busiestChannel<T extends { id: string }>(channels: readonly T[], participants: (channelId: string) => number): T | null {
  let best: T | null = null;
  let most = 0;
  for (const channel of channels) {
    const count = participants(channel.id);
    if (count > most) {
      best = channel;
      most = count;
    }
  }
  return best;
}
