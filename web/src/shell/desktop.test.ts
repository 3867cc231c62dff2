import { afterEach, describe, expect, it, vi } from 'vitest';

// The bridge is read when the module loads, as the host injects it before any script.
async function loadDesktop(bridge?: Window['__VELMOR__']) {
  vi.resetModules();
  window.__VELMOR__ = bridge;
  return import('./desktop.ts');
}

afterEach(() => {
  delete window.__VELMOR__;
});

describe('desktop bridge', { timeout: 20_000 }, () => {
  it('runs as the web build without the bridge', async () => {
    const desktop = await loadDesktop();
    expect(desktop.IS_WEB).toBe(true);
    expect(desktop.currentWindowLabel).toBe('main');
    await expect(desktop.invoke('greet')).rejects.toBeInstanceOf(desktop.DesktopCommandError);
    expect(() => desktop.listen('ptt://down', () => {})()).not.toThrow();
  });

  it('passes commands and events through the host', async () => {
    const unlisten = vi.fn();
    const host = {
      label: 'overlay',
      invoke: vi.fn(async (command: string) => {
        if (command === 'nope') throw 'Command nope not found';
        return { ok: true };
      }),
      listen: vi.fn(() => unlisten),
      emit: vi.fn(),
    };
    const desktop = await loadDesktop(host);
    expect(desktop.IS_WEB).toBe(false);
    expect(desktop.currentWindowLabel).toBe('overlay');
    await expect(desktop.invoke('get_status', { id: 1 })).resolves.toEqual({ ok: true });
    expect(host.invoke).toHaveBeenCalledWith('get_status', { id: 1 });
    await expect(desktop.invoke('nope')).rejects.toMatchObject({ command: 'nope', message: 'Command nope not found' });
    desktop.listen('ptt://down', () => {})();
    expect(unlisten).toHaveBeenCalled();
    desktop.emit('overlay://state', { speaking: true });
    expect(host.emit).toHaveBeenCalledWith('overlay://state', { speaking: true });
  });

  it('sends window, webview and shell commands under their plugin names', async () => {
    const host = { label: 'main', invoke: vi.fn(async () => null), listen: vi.fn(() => () => {}), emit: vi.fn() };
    const desktop = await loadDesktop(host);
    await desktop.currentWindow.setSize(900, 650);
    await desktop.currentWindow.setFullscreen(false);
    await desktop.setWebviewZoom(1.25);
    await desktop.shellOpen('https://example.test/');
    expect(host.invoke.mock.calls).toEqual([
      ['plugin:window|set_size', { width: 900, height: 650 }],
      ['plugin:window|set_fullscreen', { value: false }],
      ['plugin:webview|set_webview_zoom', { value: 1.25 }],
      ['plugin:shell|open', { path: 'https://example.test/' }],
    ]);
    desktop.currentWindow.onResized(() => {});
    expect(host.listen).toHaveBeenCalledWith('window://resize', expect.any(Function));
  });
});
