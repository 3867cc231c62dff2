// One Tab stop for a group of controls (a toolbar, a list of rows): the
// control last reached holds it (else the first), the arrows of the group's
// direction move between the controls, Home and End go to the ends. The
// controls stay focusable; only the Tab order changes.
import { useEffect, useState } from 'react';

const CONTROLS = 'a[href], button:not([disabled]), [tabindex]:not([disabled])';

export type RovingDirection = 'horizontal' | 'vertical';

function controlsIn(group: HTMLElement): HTMLElement[] {
  return [...group.querySelectorAll<HTMLElement>(CONTROLS)].filter((element) => !element.hidden && !element.closest('[data-roving-skip], [role="menu"], [role="dialog"], [role="listbox"]'));
}

/** Gives the group one Tab stop: `current` when it is still there, else the first control; answers it. */
export function syncGroupStop(group: HTMLElement, current: HTMLElement | null): HTMLElement | null {
  const controls = controlsIn(group);
  const stop = current && controls.includes(current) ? current : (controls.find((control) => control.matches('[aria-current="page"], [aria-selected="true"]')) ?? controls[0] ?? null);
  for (const control of controls) {
    const wanted = control === stop ? 0 : -1;
    if (control.tabIndex !== wanted || !control.hasAttribute('tabindex')) control.tabIndex = wanted;
  }
  return stop;
}

const KEYS: Record<RovingDirection, Record<string, number>> = {
  horizontal: { ArrowRight: 1, ArrowLeft: -1 },
  vertical: { ArrowDown: 1, ArrowUp: -1 },
};

/** The control a key moves to from `from`, or null when the key is not the group's. */
export function groupStep(group: HTMLElement, from: HTMLElement, key: string, direction: RovingDirection): HTMLElement | null {
  const controls = controlsIn(group);
  const at = controls.indexOf(from);
  if (at < 0 || controls.length === 0) return null;
  if (key === 'Home') return controls[0];
  if (key === 'End') return controls[controls.length - 1];
  const step = KEYS[direction][key];
  if (!step) return null;
  return controls[Math.min(Math.max(at + step, 0), controls.length - 1)];
}

const TYPING = 'input, textarea, select, [contenteditable="true"]';

/** Wires the single stop and the arrows into the group element; answers the ref callback to put on it. */
export function useRovingFocus(direction: RovingDirection): (element: HTMLElement | null) => void {
  const [group, setGroup] = useState<HTMLElement | null>(null);
  useEffect(() => {
    if (!group) return;
    let current: HTMLElement | null = null;
    let frame = 0;
    const sync = () => {
      frame = 0;
      current = syncGroupStop(group, current);
    };
    const later = () => {
      if (!frame) frame = requestAnimationFrame(sync);
    };
    sync();
    const observer = new MutationObserver(later);
    observer.observe(group, { childList: true, subtree: true, attributes: true, attributeFilter: ['disabled', 'hidden'] });
    const onFocusIn = (event: FocusEvent) => {
      const target = event.target as HTMLElement;
      if (!controlsIn(group).includes(target) || target === current) return;
      current = target;
      sync();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      const target = event.target as HTMLElement;
      if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey || target.matches(TYPING)) return;
      const next = groupStep(group, target, event.key, direction);
      if (!next) return;
      event.preventDefault();
      next.focus();
    };
    group.addEventListener('focusin', onFocusIn);
    group.addEventListener('keydown', onKeyDown);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      observer.disconnect();
      group.removeEventListener('focusin', onFocusIn);
      group.removeEventListener('keydown', onKeyDown);
    };
  }, [group, direction]);
  return setGroup;
}
