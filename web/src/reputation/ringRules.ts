// The level ring's drawing rules.

/** The level ring's colour by level. */
export function ringColour(level: number): string {
  if (level >= 10) return '#8b6cf0';
  if (level >= 7) return '#d14b7a';
  if (level >= 4) return '#6f86a8';
  return '#d0672f';
}

/** The share of the ring's circumference the arc covers. */
export function ringShare(progress: number): number {
  const p = Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : 0;
  return Math.max(p, 0.04);
}
