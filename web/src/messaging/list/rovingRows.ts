// Keyboard movement through the message list: the list is one stop of the
// Tab order (the message row last reached, else the newest), so Tab goes from
// the list to the message box in one press and back. Inside the list the
// arrows move: Up and Down from row to row, Left and Right through the row's
// stops (the sender's avatar and name on the first row of a group, the row,
// what the message holds, its action bar), Escape back to the row. Every
// other control in the list leaves the Tab order; they stay focusable.
import { useEffect, type RefObject } from 'react';

export const ROW_SELECTOR = '[data-testid="message"]';
const GROUP_SELECTOR = '[data-testid="message-group"]';
/** The sender's avatar and name, before the group's first row. */
const LEAD_SELECTOR = '.mg-avatar [tabindex], .mg-head [tabindex]';
const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex], [contenteditable="true"]';

function rowsOf(list: HTMLElement): HTMLElement[] {
  return [...list.querySelectorAll<HTMLElement>(ROW_SELECTOR)];
}

function leadsOf(row: HTMLElement): HTMLElement[] {
  const group = row.closest<HTMLElement>(GROUP_SELECTOR);
  if (!group || group.querySelector(ROW_SELECTOR) !== row) return [];
  return [...group.querySelectorAll<HTMLElement>(LEAD_SELECTOR)];
}

function controlsOf(row: HTMLElement): HTMLElement[] {
  return [...row.querySelectorAll<HTMLElement>(FOCUSABLE)];
}

/** A row's stops, left to right. */
export function rowStops(row: HTMLElement): HTMLElement[] {
  return [...leadsOf(row), row, ...controlsOf(row)];
}

/** The row an element belongs to: its own, or the first of the group whose avatar or name it is. */
export function rowOf(element: Element | null, list: HTMLElement): HTMLElement | null {
  if (!element || !list.contains(element)) return null;
  const row = element.closest<HTMLElement>(ROW_SELECTOR);
  if (row) return row;
  if (!element.matches(LEAD_SELECTOR)) return null;
  return element.closest(GROUP_SELECTOR)?.querySelector<HTMLElement>(ROW_SELECTOR) ?? null;
}

/** Gives the list one Tab stop: `current` (when still shown) or the newest row; every other control of the list gets -1. */
export function syncTabStops(list: HTMLElement, current: HTMLElement | null): HTMLElement | null {
  const rows = rowsOf(list);
  const stop = current && current.isConnected && list.contains(current) ? current : (rows.at(-1) ?? null);
  for (const element of list.querySelectorAll<HTMLElement>(FOCUSABLE)) {
    if (element !== stop && element.tabIndex !== -1) element.tabIndex = -1;
  }
  for (const row of rows) {
    const wanted = row === stop ? 0 : -1;
    if (row.tabIndex !== wanted || !row.hasAttribute('tabindex')) row.tabIndex = wanted;
  }
  return stop;
}

/**
 * Takes the controls of newly added nodes out of the Tab order at once: the action bar that shows
 * while a row is pointed at or holds the focus must not catch the next Tab before the next frame's
 * `syncTabStops`. Rows keep theirs: the stop is always a row, and `syncTabStops` settles them.
 */
export function leaveTabOrder(added: Iterable<Node>): void {
  for (const node of added) {
    if (!(node instanceof HTMLElement)) continue;
    for (const element of [node, ...node.querySelectorAll<HTMLElement>(FOCUSABLE)]) {
      if (element.matches(FOCUSABLE) && !element.matches(ROW_SELECTOR) && element.tabIndex !== -1) element.tabIndex = -1;
    }
  }
}

const TYPING = 'input, textarea, select, [contenteditable="true"]';

/** Where a key sends the focus from `from` in the list, or null when the key is not the list's. */
export function nextStop(list: HTMLElement, from: HTMLElement, key: string): HTMLElement | null {
  const row = rowOf(from, list);
  if (!row || from.matches(TYPING)) return null;
  if (key === 'ArrowUp' || key === 'ArrowDown') {
    const rows = rowsOf(list);
    const at = rows.indexOf(row);
    return rows[at + (key === 'ArrowDown' ? 1 : -1)] ?? row;
  }
  if (key === 'ArrowLeft' || key === 'ArrowRight') {
    const stops = rowStops(row);
    const at = stops.indexOf(from);
    return stops[Math.min(Math.max((at < 0 ? stops.indexOf(row) : at) + (key === 'ArrowRight' ? 1 : -1), 0), stops.length - 1)] ?? row;
  }
  if (key === 'Escape' && from !== row) return row;
  return null;
}

/** Wires the roving stop into the list element. */
export function useRovingRows(listRef: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const list = listRef.current;
    if (!list) return;
    let current: HTMLElement | null = null;
    let frame = 0;
    const sync = () => {
      frame = 0;
      current = syncTabStops(list, current);
    };
    const later = () => {
      if (!frame) frame = requestAnimationFrame(sync);
    };
    sync();
    const observer = new MutationObserver((records) => {
      for (const record of records) leaveTabOrder(record.addedNodes);
      later();
    });
    observer.observe(list, { childList: true, subtree: true });
    const onFocusIn = (event: FocusEvent) => {
      const row = rowOf(event.target as Element, list);
      if (!row || row === current) return;
      current = row;
      later();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      const next = nextStop(list, event.target as HTMLElement, event.key);
      if (!next) return;
      event.preventDefault();
      if (event.key === 'Escape') event.stopPropagation();
      next.focus();
      // A control shown only while its row holds the focus (the action bar) gets its stop at once.
      if (next !== rowOf(next, list)) next.tabIndex = -1;
    };
    list.addEventListener('focusin', onFocusIn);
    list.addEventListener('keydown', onKeyDown);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      observer.disconnect();
      list.removeEventListener('focusin', onFocusIn);
      list.removeEventListener('keydown', onKeyDown);
    };
  }, [listRef]);
}
