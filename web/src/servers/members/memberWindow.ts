// The member list's window of requested rows: it starts with rows 0 to 100
// and grows by 50 once the last rendered row comes within 20 of its end.
export const FIRST_WINDOW = 100;
export const WINDOW_STEP = 50;
export const GROW_MARGIN = 20;
export const GROW_QUIET_MS = 150;
export const AWAY_REFRESH_MS = 60_000;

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
