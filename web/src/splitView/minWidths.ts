// The smallest widths of the workspace's panes and their groups, scaled down
// together when the window cannot hold them all.

export function paneMinimumWidth(paneId: string): number {
  if (paneId === 'main') return 920;
  if (paneId.startsWith('dm:')) return 420;
  if (paneId.startsWith('channel:')) return 360;
  return 280;
}

/** A group's minimum: the largest of its panes'. */
export function groupMinimumWidth(paneIds: readonly string[]): number {
  return paneIds.reduce((largest, id) => Math.max(largest, paneMinimumWidth(id)), 0);
}

/** The groups' minimums, each scaled by the same ratio (rounded down) when their sum exceeds the width less 8 px. */
export function scaleMinimums(minimums: readonly number[], workspaceWidth: number): number[] {
  const room = workspaceWidth - 8;
  const sum = minimums.reduce((total, value) => total + value, 0);
  if (sum <= room || sum === 0) return [...minimums];
  const ratio = Math.max(0, room) / sum;
  return minimums.map((value) => Math.floor(value * ratio));
}
