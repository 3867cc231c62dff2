import { afterEach, describe, expect, it, vi } from 'vitest';

type ZoomModule = typeof import('./appZoom.ts');

/** Loads the module afresh, inside a stand-in desktop host (or in the web build), with a stored level. */
async function load(stored: string | null, desktop = true): Promise<{ zoom: ZoomModule; calls: unknown[][] }> {
  vi.resetModules();
  localStorage.clear();
  if (stored !== null) localStorage.setItem('velmor_zoom_v1', stored);
  const calls: unknown[][] = [];
  if (desktop) {
    window.__VELMOR__ = {
      label: 'main',
      invoke: async (command: string, args?: Record<string, unknown>) => void calls.push([command, args]),
      listen: () => () => {},
      emit: () => {},
    };
  }
  const add = vi.spyOn(window, 'addEventListener');
  const zoom = await import('./appZoom.ts');
  for (const [type, listener] of add.mock.calls) added.push([type, listener as EventListener]);
  add.mockRestore();
  return { zoom, calls };
}

/** The listeners of every module instance loaded, removed after each test. */
const added: [string, EventListener][] = [];

const press = (key: string, mods: KeyboardEventInit = { ctrlKey: true }) => {
  const event = new KeyboardEvent('keydown', { key, cancelable: true, ...mods });
  window.dispatchEvent(event);
  return event.defaultPrevented;
};

afterEach(() => {
  for (const [type, listener] of added.splice(0)) window.removeEventListener(type, listener);
  delete window.__VELMOR__;
  localStorage.clear();
});

describe('zoom', () => {
  it.each([
    ['1.3', 1.25],
    ['3', 1.5],
    ['abc', 1],
    ['-2', 1],
    ['0', 1],
  ])('a stored %s starts at %s', async (stored, level) => {
    const { zoom } = await load(stored);
    expect(zoom.getZoom()).toBe(level);
  });

  it('applies a stored level to the webview as it loads, and snaps what it is given', async () => {
    const { zoom, calls } = await load('1.1');
    expect(calls).toEqual([['plugin:webview|set_webview_zoom', { value: 1.1 }]]);
    const heard = vi.fn();
    zoom.subscribeZoom(heard);
    zoom.setZoom(1.2);
    expect(zoom.getZoom()).toBe(1.25);
    zoom.setZoom(1.26);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('velmor_zoom_v1')).toBe('1.25');
  });

  it('steps with the keys, stops at the ends and still keeps the browser from zooming', async () => {
    const { zoom, calls } = await load('1.5');
    calls.length = 0;
    expect(press('=')).toBe(true);
    expect(zoom.getZoom()).toBe(1.5);
    expect(calls).toEqual([]);
    expect(press('-')).toBe(true);
    expect(press('_', { ctrlKey: true, shiftKey: true })).toBe(true);
    expect(zoom.getZoom()).toBe(1.1);
    expect(press('+', { ctrlKey: true, shiftKey: true })).toBe(true);
    expect(zoom.getZoom()).toBe(1.25);
    expect(press('=', { ctrlKey: true, altKey: true })).toBe(false);
    expect(press('0', { metaKey: true })).toBe(true);
    expect(zoom.getZoom()).toBe(1);
    for (let i = 0; i < 4; i++) press('-');
    expect(zoom.getZoom()).toBe(0.8);
    expect(calls.map((call) => (call[1] as { value: number }).value)).toEqual([1.25, 1.1, 1.25, 1, 0.9, 0.8]);
  });

  it('leaves the keys to the browser in the web build', async () => {
    const { zoom } = await load('1.25', false);
    expect(zoom.zoomEnabled).toBe(false);
    expect(press('=')).toBe(false);
    expect(zoom.getZoom()).toBe(1.25);
  });
});
