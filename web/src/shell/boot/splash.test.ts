import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSplash, LAND, MIN_SHOWN, type SplashController } from './splash.ts';
// The splash markup comes from the boot page itself, so the ids and classes
// that the script relies on are checked against the real page.
import bootPage from '../../../index.html?raw';

function mountSplash(reducedMotion = false) {
  const parsed = new DOMParser().parseFromString(bootPage, 'text/html');
  const container = parsed.getElementById('boot-splash')!;
  document.body.replaceChildren(document.importNode(container, true));
  const el = document.getElementById('boot-splash')!;
  const paint = vi.fn();
  const splash = createSplash({
    container: el,
    paint,
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (handle) => clearTimeout(handle as number),
    reducedMotion: () => reducedMotion,
  });
  const text = (selector: string) => el.querySelector<HTMLElement>(selector)!;
  return { el, paint, splash, text };
}

describe('boot splash', () => {
  let el: HTMLElement;
  let splash: SplashController;

  beforeEach(() => {
    vi.useFakeTimers();
    ({ el, splash } = mountSplash());
    splash.start(true);
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  const fading = () => el.classList.contains('bs-out');

  it('keeps a cold start on screen until the minimum time, then fades and hides', () => {
    expect(MIN_SHOWN).toBe(LAND + 500);
    vi.advanceTimersByTime(200);
    splash.hide();
    vi.advanceTimersByTime(MIN_SHOWN - 200 - 1);
    expect(fading()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(fading()).toBe(true);
    expect(el.hidden).toBe(false);
    vi.advanceTimersByTime(320);
    expect(el.hidden).toBe(true);
    expect(el.querySelector('#boot-splash-art')!.childElementCount).toBe(0);
  });

  it('hides at once when the client is ready after the minimum time', () => {
    vi.advanceTimersByTime(3000);
    splash.hide();
    expect(fading()).toBe(true);
    vi.advanceTimersByTime(320);
    expect(el.hidden).toBe(true);
  });

  it('brings the splash back when shown during the fade, without repainting', () => {
    const { el: fresh, paint, splash: s } = mountSplash();
    s.start(true);
    vi.advanceTimersByTime(2000);
    s.hide();
    vi.advanceTimersByTime(100);
    s.show('');
    expect(fresh.classList.contains('bs-out')).toBe(false);
    vi.advanceTimersByTime(5000);
    expect(fresh.hidden).toBe(false);
    expect(paint).toHaveBeenCalledTimes(1);
  });

  it('takes the splash down once for two hides, and ignores a hide while hidden', () => {
    vi.advanceTimersByTime(2000);
    splash.hide();
    splash.hide();
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(320);
    expect(el.hidden).toBe(true);
    splash.hide();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps the label when shown with an empty one, shows the note and hides the version', () => {
    const { splash: s, text } = mountSplash();
    s.start(true);
    s.show('Signing in', { version: '1.7.21' });
    expect(text('.bs-ver').hidden).toBe(false);
    s.show('', { note: 'Still working' });
    expect(text('.bs-what').textContent).toBe('Signing in');
    expect(text('.bs-note').hidden).toBe(false);
    expect(text('.bs-note').textContent).toBe('Still working');
    expect(text('.bs-ver').hidden).toBe(true);
    expect(text('.bs-ver').textContent).toBe('');
  });

  it('re-shows lit with no minimum time', () => {
    const { el: fresh, paint, splash: s } = mountSplash();
    s.start(true);
    vi.advanceTimersByTime(3000);
    s.hide();
    vi.advanceTimersByTime(320);
    s.show('Updating');
    expect(fresh.hidden).toBe(false);
    expect(paint).toHaveBeenLastCalledWith(expect.anything(), expect.objectContaining({ intro: false }));
    s.hide();
    expect(fresh.classList.contains('bs-out')).toBe(true);
  });

  it('has no minimum time and paints still when reduced motion is asked for', () => {
    const { el: fresh, paint, splash: s } = mountSplash(true);
    s.start(true);
    expect(paint).toHaveBeenCalledWith(expect.anything(), expect.objectContaining({ animate: false }));
    vi.advanceTimersByTime(200);
    s.hide();
    expect(fresh.classList.contains('bs-out')).toBe(true);
  });

  it('keeps loading when the painting fails', () => {
    const { el: fresh, paint, splash: s } = mountSplash();
    paint.mockImplementation(() => {
      throw new Error('no SVG');
    });
    expect(() => s.start(true)).not.toThrow();
    vi.advanceTimersByTime(MIN_SHOWN);
    s.hide();
    vi.advanceTimersByTime(320);
    expect(fresh.hidden).toBe(true);
  });
});
