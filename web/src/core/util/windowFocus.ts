// Whether this window has the focus: read from the document the first time it
// is asked, then followed through the window's "focus" and "blur" events.
// Read acknowledgement and unread counts treat a conversation on screen as
// seen only while the window has the focus.

let focused: boolean | null = null;
const listeners = new Set<(focused: boolean) => void>();

function start(): boolean {
  if (focused !== null) return focused;
  if (typeof window === 'undefined' || typeof document === 'undefined') return (focused = false);
  focused = document.hasFocus();
  window.addEventListener('focus', () => {
    focused = true;
    for (const listener of listeners) listener(true);
  });
  window.addEventListener('blur', () => {
    focused = false;
    for (const listener of listeners) listener(false);
  });
  return focused;
}

export function hasWindowFocus(): boolean {
  return start();
}

/** Calls `listener` on every focus change; answers the unsubscribe function. */
export function onWindowFocusChange(listener: (focused: boolean) => void): () => void {
  start();
  listeners.add(listener);
  return () => listeners.delete(listener);
}
