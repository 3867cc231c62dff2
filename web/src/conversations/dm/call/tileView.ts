// The small sums of a direct call's tiles: the shared screen's resolution as shown, and how far a
// zoomed tile may be panned.

/** "1080p", "720p@30fps": the height, then the rounded frame rate when known; null without a height. */
export function screenResolutionLabel(settings: { height?: number; frameRate?: number } | null | undefined): string | null {
  const height = settings?.height;
  if (typeof height !== 'number' || !(height > 0)) return null;
  const rate = settings?.frameRate;
  return typeof rate === 'number' && rate > 0 ? `${Math.round(height)}p@${Math.round(rate)}fps` : `${Math.round(height)}p`;
}

/** How often the shared screen's resolution is read again. */
export const RESOLUTION_REFRESH_MS = 3000;

/**
 * A pan offset held so that the zoomed picture still covers the tile: at zoom z the picture
 * overhangs each side by (z − 1) / 2 of the tile, which is as far as it may move.
 */
export function clampPan(offset: { x: number; y: number }, zoom: number, size: { width: number; height: number }): { x: number; y: number } {
  const room = Math.max(0, zoom - 1) / 2;
  const hold = (value: number, limit: number) => Math.min(limit, Math.max(-limit, value)) || 0;
  return { x: hold(offset.x, size.width * room), y: hold(offset.y, size.height * room) };
}
