// Enter and leave animations drawn by the stylesheet: an element shown by a
// flag plays its entry keyframes when it mounts, and when the flag drops it
// stays mounted with its leaving class until that animation ends (or, should
// no animation run at all, a little after its length).
import { useEffect, useState, type AnimationEvent } from 'react';

export interface Presence {
  /** Whether the element is in the document: shown, or still leaving. */
  mounted: boolean;
  leaving: boolean;
  /** The element's `onAnimationEnd`: a leave that ended removes it. */
  onAnimationEnd: (event: AnimationEvent<HTMLElement>) => void;
}

export function usePresence(show: boolean, leaveMs: number): Presence {
  const [leavingState, setLeaving] = useState(false);
  const [shown, setShown] = useState(show);
  let leaving = leavingState;
  if (shown !== show) {
    // This very render already draws the change.
    setShown(show);
    setLeaving(!show);
    leaving = !show;
  }
  useEffect(() => {
    if (!leaving) return;
    const timer = setTimeout(() => setLeaving(false), leaveMs + 100);
    return () => clearTimeout(timer);
  }, [leaving, leaveMs]);
  return {
    mounted: show || leaving,
    leaving,
    onAnimationEnd: (event) => {
      if (event.target === event.currentTarget && leaving) setLeaving(false);
    },
  };
}

/** The value as it was last shown: a leaving element keeps the content it left with. */
export function useHeldWhileLeaving<T>(value: T, presence: Presence): T {
  const [held] = useState(() => new Held(value));
  return held.take(value, presence.leaving);
}

/** The last value taken while shown: the render that starts the leave already brings the new one. */
class Held<T> {
  constructor(private value: T) {}
  take(value: T, leaving: boolean): T {
    if (!leaving) this.value = value;
    return this.value;
  }
}

/** A menu's entry and exit: a fade with a scale from 95 %, over 0.1 s. */
export const menuPopIn = 'k-pop-in';
export const menuPopOut = 'k-pop-out';
export const MENU_POP_MS = 100;
