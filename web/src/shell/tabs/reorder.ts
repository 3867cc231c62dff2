// Dragging the strip's tabs into a new order, with the tabs' movement drawn by
// a spring. A press of the main button on a tab, moved 3 px, drags it along the
// strip: it follows the pointer at 102 %, above its neighbours, and passes a
// neighbour once its leading edge crosses that neighbour's middle, which
// replaces the list in its new order. Tabs whose place changes (a pass, a tab
// opened or closed) slide from where they were; the dragged tab springs back
// into its place when released. A click that ends a drag which reordered is
// not a click on the tab. With reduced motion, tabs jump to their places.
import { useEffect, useLayoutEffect, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from 'react';

const STIFFNESS = 600;
const DAMPING = 40;
const DRAG_SCALE = 1.02;
const DRAG_THRESHOLD = 3;
const STEP_S = 1 / 240;
const REST_DISTANCE = 0.5;
const REST_SPEED = 2;
const REST_SCALE = 0.001;

/** A tab's place along the strip, without the drawn offset. */
export interface Span {
  left: number;
  width: number;
}

/**
 * Where the dragged tab at `index` goes: one place towards `direction` (+1 or
 * -1) once its edge on that side, drawn `offset` px from its place, passes the
 * middle of the neighbour there; else it stays.
 */
export function reorderTarget(spans: readonly Span[], index: number, offset: number, direction: number): number {
  if (direction === 0) return index;
  const step = direction > 0 ? 1 : -1;
  const next = spans[index + step];
  const own = spans[index];
  if (!next || !own) return index;
  const middle = next.left + next.width / 2;
  if (step > 0 && own.left + own.width + offset > middle) return index + 1;
  if (step < 0 && own.left + offset < middle) return index - 1;
  return index;
}

interface Motion {
  x: number;
  vx: number;
  scale: number;
  vs: number;
  raised: boolean;
}

interface Drag {
  id: string;
  pointerId: number;
  startX: number;
  startY: number;
  lastX: number;
  direction: number;
  /** The tab's place when pressed: it is drawn at this place plus the pointer's travel. */
  home: number;
  started: boolean;
  /** A new order was asked for and not drawn yet. */
  pending: boolean;
}

function reducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

class Strip<T extends { id: string }> {
  items: readonly T[] = [];
  private order = '';
  onReorder: (next: T[]) => void = () => {};
  readonly elements = new Map<string, HTMLElement>();
  readonly motions = new Map<string, Motion>();
  /** Places read before a change of the list, compared with those after it. */
  before: Map<string, number> | null = null;
  drag: Drag | null = null;
  reordered = false;
  private frame = 0;
  private last = 0;

  motion(id: string): Motion {
    let motion = this.motions.get(id);
    if (!motion) {
      motion = { x: 0, vx: 0, scale: 1, vs: 0, raised: false };
      this.motions.set(id, motion);
    }
    return motion;
  }

  /** Called as the strip renders: a changed list has its old places read while the document still shows them. */
  update(items: readonly T[], onReorder: (next: T[]) => void): void {
    // A tab's own change (its remembered channel) moves no tab: only a new order or set of tabs is measured.
    const order = items.map((item) => item.id).join('\n');
    if (order !== this.order && this.elements.size > 0 && !this.before) {
      this.before = new Map([...this.elements].map(([id, element]) => [id, element.offsetLeft]));
    }
    this.order = order;
    this.items = items;
    this.onReorder = onReorder;
  }

  /** After the list's change is in the document: tabs that moved slide from where they were drawn. */
  settle(): void {
    const before = this.before;
    this.before = null;
    if (!before) return;
    for (const id of this.motions.keys()) if (!this.elements.has(id)) this.motions.delete(id);
    const drag = this.drag;
    if (drag) drag.pending = false;
    for (const [id, element] of this.elements) {
      const was = before.get(id);
      if (was === undefined || (drag?.started && drag.id === id)) continue;
      const moved = was - element.offsetLeft;
      if (moved === 0) continue;
      this.motion(id).x += moved;
      this.run(id);
    }
    if (drag?.started) this.follow(drag.lastX);
  }

  press(id: string, event: ReactPointerEvent<HTMLElement>): void {
    if (event.button !== 0) return;
    // A drag whose release never came (the pointer lost elsewhere) gives way to the new press.
    if (this.drag) this.end();
    this.drag = {
      id,
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      lastX: event.clientX,
      direction: 0,
      home: 0,
      started: false,
      pending: false,
    };
    window.addEventListener('pointermove', this.onMove);
    window.addEventListener('pointerup', this.onUp);
    window.addEventListener('pointercancel', this.onUp);
  }

  private onMove = (event: PointerEvent) => {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointerId) return;
    const element = this.elements.get(drag.id);
    if (!element) return this.end();
    if (!drag.started) {
      if (Math.hypot(event.clientX - drag.startX, event.clientY - drag.startY) < DRAG_THRESHOLD) return;
      drag.started = true;
      drag.home = element.offsetLeft;
      const motion = this.motion(drag.id);
      // Pressed while still sliding: the pointer holds the tab where it is drawn.
      drag.home += motion.x;
      motion.raised = true;
    }
    // Dragging selects no text.
    event.preventDefault();
    if (event.clientX !== drag.lastX) drag.direction = Math.sign(event.clientX - drag.lastX);
    drag.lastX = event.clientX;
    this.follow(event.clientX);
    if (drag.pending) return;
    const index = this.items.findIndex((item) => item.id === drag.id);
    const spans = this.items.map((item) => {
      const at = this.elements.get(item.id);
      return { left: at?.offsetLeft ?? 0, width: at?.offsetWidth ?? 0 };
    });
    const target = reorderTarget(spans, index, this.motion(drag.id).x, drag.direction);
    if (target === index) return;
    const next = [...this.items];
    const [moved] = next.splice(index, 1);
    next.splice(target, 0, moved);
    drag.pending = true;
    this.reordered = true;
    this.onReorder(next);
  };

  private onUp = (event: PointerEvent) => {
    if (this.drag && event.pointerId === this.drag.pointerId) this.end();
  };

  /** Draws the dragged tab at its place when pressed plus the pointer's travel. */
  private follow(clientX: number): void {
    const drag = this.drag;
    const element = drag && this.elements.get(drag.id);
    if (!drag || !element) return;
    const motion = this.motion(drag.id);
    motion.x = drag.home + (clientX - drag.startX) - element.offsetLeft;
    motion.vx = 0;
    this.run(drag.id);
  }

  end(): void {
    const drag = this.drag;
    this.drag = null;
    window.removeEventListener('pointermove', this.onMove);
    window.removeEventListener('pointerup', this.onUp);
    window.removeEventListener('pointercancel', this.onUp);
    if (drag?.started) this.run(drag.id);
  }

  private run(id: string): void {
    if (reducedMotion()) {
      const motion = this.motion(id);
      const dragged = this.drag?.started && this.drag.id === id;
      if (!dragged) motion.x = 0;
      motion.vx = 0;
      motion.scale = dragged ? DRAG_SCALE : 1;
      motion.vs = 0;
      motion.raised = !!dragged;
      this.draw(id, motion);
      return;
    }
    this.draw(id, this.motion(id));
    if (!this.frame) {
      this.last = performance.now();
      this.frame = requestAnimationFrame(this.tick);
    }
  }

  private tick = (now: number) => {
    this.frame = 0;
    const elapsed = Math.min(Math.max(now - this.last, 0), 64) / 1000;
    this.last = now;
    let moving = false;
    for (const [id, motion] of this.motions) {
      const dragged = !!this.drag?.started && this.drag.id === id;
      const scaleTo = dragged ? DRAG_SCALE : 1;
      for (let t = 0; t < elapsed; t += STEP_S) {
        const dt = Math.min(STEP_S, elapsed - t);
        if (!dragged) {
          motion.vx += (-STIFFNESS * motion.x - DAMPING * motion.vx) * dt;
          motion.x += motion.vx * dt;
        }
        motion.vs += (-STIFFNESS * (motion.scale - scaleTo) - DAMPING * motion.vs) * dt;
        motion.scale += motion.vs * dt;
      }
      const xAtRest = dragged || (Math.abs(motion.x) < REST_DISTANCE && Math.abs(motion.vx) < REST_SPEED);
      const scaleAtRest = Math.abs(motion.scale - scaleTo) < REST_SCALE && Math.abs(motion.vs) < REST_SPEED / 100;
      if (xAtRest && !dragged) {
        motion.x = 0;
        motion.vx = 0;
      }
      if (scaleAtRest) {
        motion.scale = scaleTo;
        motion.vs = 0;
      }
      if (!dragged && xAtRest && scaleAtRest) motion.raised = false;
      this.draw(id, motion);
      if (!xAtRest || !scaleAtRest) moving = true;
    }
    if (moving) this.frame = requestAnimationFrame(this.tick);
  };

  private draw(id: string, motion: Motion): void {
    const element = this.elements.get(id);
    if (!element) return;
    const still = motion.x === 0 && motion.scale === 1;
    element.style.transform = still ? '' : `translateX(${motion.x}px) scale(${motion.scale})`;
    element.style.zIndex = motion.raised ? '1' : '';
  }

  stop(): void {
    this.end();
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
  }
}

export interface ReorderHandles {
  /** The tab element of an id, for the strip to measure and draw. */
  itemRef(id: string): (element: HTMLElement | null) => void;
  /** The tab's `onPointerDown`. */
  press(id: string, event: ReactPointerEvent<HTMLElement>): void;
  /** The strip's `onPointerDownCapture` and `onClickCapture`. */
  onPointerDownCapture(): void;
  onClickCapture(event: ReactMouseEvent<HTMLElement>): void;
}

export function useReorder<T extends { id: string }>(items: readonly T[], onReorder: (next: T[]) => void): ReorderHandles {
  const [{ strip, handles }] = useState(() => {
    const created = new Strip<T>();
    return { strip: created, handles: reorderHandles(created) };
  });
  strip.update(items, onReorder);
  useLayoutEffect(() => strip.settle(), [strip, items]);
  useEffect(() => () => strip.stop(), [strip]);
  return handles;
}

function reorderHandles<T extends { id: string }>(strip: Strip<T>): ReorderHandles {
  const refs = new Map<string, (element: HTMLElement | null) => void>();
  return {
    itemRef(id) {
      let set = refs.get(id);
      if (!set) {
        set = (element) => {
          if (element) strip.elements.set(id, element);
          else {
            strip.elements.delete(id);
            refs.delete(id);
          }
        };
        refs.set(id, set);
      }
      return set;
    },
    press: (id, event) => strip.press(id, event),
    onPointerDownCapture() {
      strip.reordered = false;
    },
    onClickCapture(event) {
      if (strip.reordered && event.detail) {
        strip.reordered = false;
        event.stopPropagation();
        event.preventDefault();
      }
    },
  };
}
