// Keeps a rendered menu 8 px inside the window, from its measured size.

const MARGIN = 8;

export function clampMenuToWindow(
  rect: { left: number; top: number; width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  let { left, top } = rect;
  const right = left + rect.width;
  const bottom = top + rect.height;
  if (right > viewport.width - MARGIN) left -= right - (viewport.width - MARGIN);
  if (bottom > viewport.height - MARGIN) top -= bottom - (viewport.height - MARGIN);
  if (rect.width <= viewport.width - 2 * MARGIN && left < MARGIN) left = MARGIN;
  if (rect.height <= viewport.height - 2 * MARGIN && top < MARGIN) top = MARGIN;
  return { left, top };
}
