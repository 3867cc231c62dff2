// The boot splash: a full-window picture with a progress bar that covers the
// client while it starts. The client takes it down, and may bring it back later,
// through window.__velmorSplash.
//
// Inlined into index.html as a classic script: no imports allowed here. The
// painting is handed in by the inline entry so that this state machine stays
// testable on its own.

/** When the signal's first trip arrives and the lights come on (ms after the intro starts). */
export const LAND = 850;
/** The least time a cold start keeps the splash on screen. */
export const MIN_SHOWN = LAND + 500;

const FADE_MS = 320;
const BAR_FINISH_MS = 180;
const BAR_RUN_MS = 9000;
const BAR_EASING = 'cubic-bezier(.2,.7,.3,1)';

export interface SplashExtra {
  note?: string;
  version?: string;
}

export interface BootSplash {
  show(label: string, extra?: SplashExtra): void;
  hide(): void;
}

export interface PaintOptions {
  animate: boolean;
  intro: boolean;
  land: number;
}

export type ScenePainter = (art: SVGSVGElement, options: PaintOptions) => void;

export interface SplashEnvironment {
  container: HTMLElement;
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  reducedMotion(): boolean;
  paint?: ScenePainter;
}

export interface SplashController extends BootSplash {
  start(intro: boolean): void;
}

function setOptionalText(el: HTMLElement | null, text: string | undefined): void {
  if (!el) return;
  el.textContent = text || '';
  el.hidden = !text;
}

export function createSplash(env: SplashEnvironment): SplashController {
  const { container } = env;
  const art = container.querySelector<SVGSVGElement>('#boot-splash-art');
  const bar = container.querySelector<HTMLElement>('.bs-prog > i');
  const label = container.querySelector<HTMLElement>('.bs-what');
  const note = container.querySelector<HTMLElement>('.bs-note');
  const version = container.querySelector<HTMLElement>('.bs-ver');

  let visible = !container.hidden;
  let introAt: number | null = null;
  let timer: unknown = null;
  let barRun: Animation | null = null;

  const cancelStep = () => {
    if (timer !== null) env.clearTimeout(timer);
    timer = null;
  };

  const emptyArt = () => {
    if (art) art.replaceChildren();
  };

  const animateBar = (keyframes: Keyframe[], duration: number, easing?: string): Animation | null => {
    if (!bar || typeof bar.animate !== 'function') return null;
    return bar.animate(keyframes, { duration, easing, fill: 'forwards' });
  };

  const start = (intro: boolean) => {
    const reduced = env.reducedMotion();
    emptyArt();
    try {
      if (art && env.paint) env.paint(art, { animate: !reduced, intro, land: LAND });
    } catch {
      // A failed painting leaves an empty art area; the client still loads.
    }
    introAt = intro && !reduced ? env.now() : null;
    barRun?.cancel();
    // There is no real progress to show: the bar only finishes when the splash hides.
    barRun = animateBar([{ width: '6%' }, { width: '40%', offset: 0.25 }, { width: '90%' }], BAR_RUN_MS, BAR_EASING);
  };

  const fadeOut = () => {
    animateBar([{ width: '100%' }], BAR_FINISH_MS);
    container.classList.add('bs-out');
    timer = env.setTimeout(() => {
      timer = null;
      container.hidden = true;
      visible = false;
      // The signal loops forever; dropping the picture stops it costing frames.
      emptyArt();
    }, FADE_MS);
  };

  const hide = () => {
    if (!visible) return;
    cancelStep();
    const wait = introAt === null ? 0 : Math.max(0, MIN_SHOWN - (env.now() - introAt));
    if (wait > 0) {
      timer = env.setTimeout(() => {
        timer = null;
        fadeOut();
      }, wait);
    } else {
      fadeOut();
    }
  };

  const show = (text: string, extra?: SplashExtra) => {
    cancelStep();
    if (text && label) label.textContent = text;
    setOptionalText(note, extra?.note);
    setOptionalText(version, extra?.version);
    container.classList.remove('bs-out');
    if (!visible) {
      container.hidden = false;
      visible = true;
      // A re-show opens lit, with only the signal moving, and has no minimum time.
      start(false);
    }
  };

  return { start, show, hide };
}

declare global {
  interface Window {
    __velmorSplash?: BootSplash;
  }
}

/** Sets the splash up on the boot page and plays the cold-start intro. */
export function installSplash(win: Window, paint?: ScenePainter): SplashController | null {
  const container = win.document.getElementById('boot-splash');
  if (!container) return null;
  const controller = createSplash({
    container,
    paint,
    now: () => win.performance.now(),
    setTimeout: (fn, ms) => win.setTimeout(fn, ms),
    clearTimeout: (handle) => win.clearTimeout(handle as number),
    reducedMotion: () => {
      try {
        return win.matchMedia('(prefers-reduced-motion: reduce)').matches;
      } catch {
        return false;
      }
    },
  });
  win.__velmorSplash = { show: controller.show, hide: controller.hide };
  controller.start(true);
  // The start-up milestone that measurements from outside read: the frame that paints the splash.
  win.requestAnimationFrame?.(() => win.performance.mark?.('velmor:splash'));
  return controller;
}
