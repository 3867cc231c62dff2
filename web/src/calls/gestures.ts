// Touch gestures of the call view on a phone: a quick sideways swipe moves between the tiles and
// the participant list, a short tap shows or hides the controls, two taps close together are a
// double tap.

export const SWIPE_MAX_MS = 500;
export const SWIPE_MIN_DX = 50;
export const SWIPE_MAX_DY = 100;
export const TAP_MAX_MS = 200;
export const TAP_MAX_MOVE = 10;
export const DOUBLE_TAP_MS = 300;

export type Gesture = 'swipe-left' | 'swipe-right' | 'tap' | null;

/** What a press that moved by (dx, dy) pixels in `ms` milliseconds was. */
export function classifyGesture(dx: number, dy: number, ms: number): Gesture {
  if (ms < SWIPE_MAX_MS && Math.abs(dx) > SWIPE_MIN_DX && Math.abs(dy) < SWIPE_MAX_DY) return dx < 0 ? 'swipe-left' : 'swipe-right';
  if (ms < TAP_MAX_MS && Math.hypot(dx, dy) < TAP_MAX_MOVE) return 'tap';
  return null;
}

/** Whether a tap at `now` makes a double tap with the one at `previous` (milliseconds). */
export function isDoubleTap(previous: number | null, now: number): boolean {
  return previous !== null && now - previous >= 0 && now - previous < DOUBLE_TAP_MS;
}
