// Giving the focus back to what had it when a dialog, menu or popover opened.
// The opener is remembered before anything inside the layer takes the focus
// (a field with autofocus takes it while the layer is being attached), and
// when the opener itself was drawn anew while the layer was open, the element
// that now stands in its place (same tag, name, role, test id and text) gets
// the focus instead. The focus is only given back when the closing layer took
// it with it: a user who clicked elsewhere keeps the focus where they put it.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';

export interface FocusMemory {
  element: HTMLElement;
  tag: string;
  attributes: readonly (readonly [string, string | null])[];
  text: string;
  /** Its place among the document's elements that look the same. */
  index: number;
}

const IDENTITY = ['id', 'role', 'aria-label', 'data-testid', 'data-server-id', 'data-message-id', 'name', 'type'] as const;

function textOf(element: Element): string {
  return (element.textContent ?? '').trim().slice(0, 80);
}

function lookalikes(memory: Omit<FocusMemory, 'element' | 'index'>, doc: Document): HTMLElement[] {
  return [...doc.getElementsByTagName(memory.tag)].filter(
    (candidate): candidate is HTMLElement =>
      candidate instanceof HTMLElement &&
      memory.attributes.every(([name, value]) => candidate.getAttribute(name) === value) &&
      textOf(candidate) === memory.text,
  );
}

/** What has the focus now, or null when nothing but the page does. */
export function rememberFocus(doc: Document = document): FocusMemory | null {
  const element = doc.activeElement;
  if (!(element instanceof HTMLElement) || element === doc.body || element === doc.documentElement) return null;
  const base = {
    tag: element.tagName.toLowerCase(),
    attributes: IDENTITY.map((name) => [name, element.getAttribute(name)] as const),
    text: textOf(element),
  };
  return { element, ...base, index: Math.max(0, lookalikes(base, doc).indexOf(element)) };
}

/** The remembered element, or the one drawn in its place. */
export function focusTarget(memory: FocusMemory, doc: Document = document): HTMLElement | null {
  if (memory.element.isConnected) return memory.element;
  const found = lookalikes(memory, doc);
  return found[memory.index] ?? found[0] ?? null;
}

/** Gives the focus back when it was lost with the layer: it sits on the page, on a removed element, or still inside the layer as it fades out. */
export function returnFocus(memory: FocusMemory | null, layer: Element | null = null, doc: Document = document): void {
  if (!memory) return;
  const active = doc.activeElement;
  const lost = !active || active === doc.body || active === doc.documentElement || !active.isConnected || (layer?.contains(active) ?? false);
  if (!lost) return;
  focusTarget(memory, doc)?.focus({ preventScroll: true });
}

/** For a layer that is mounted while it is open: remembers the opener at its first render, gives the focus back when it goes. */
export function useFocusReturn(): void {
  const [memory] = useState(() => (typeof document === 'undefined' ? null : rememberFocus()));
  useEffect(() => () => returnFocus(memory), [memory]);
}

/** For a layer that stays mounted and opens and closes with `open`; `layer` is its element while it fades out. */
export function useFocusReturnWhile(open: boolean, layer?: { readonly current: Element | null }): void {
  const memory = useRef<FocusMemory | null>(null);
  useLayoutEffect(() => {
    if (open) memory.current = rememberFocus();
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const element = layer;
    return () => {
      const remembered = memory.current;
      memory.current = null;
      returnFocus(remembered, element?.current ?? null);
    };
  }, [open, layer]);
}
