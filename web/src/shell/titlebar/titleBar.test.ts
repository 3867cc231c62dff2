import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFrameColorSync, hexFromComputedColor, platformFromName } from './frameColor.ts';

describe('frame colour', () => {
  it.each([
    ['rgb(34, 34, 38)', '#222226'],
    ['rgba(255, 0, 10, 0.5)', '#ff000a'],
    ['color(srgb 0.5 1 0)', '#80ff00'],
    ['color(srgb 1.2 -0.1 0.25)', '#ff0040'],
    ['rgb(1, 2)', null],
    ['', null],
  ])('%s gives %s', (computed, hex) => {
    expect(hexFromComputedColor(computed)).toBe(hex);
  });

  it.each([
    ['MacIntel', 'mac'],
    ['Win32', 'windows'],
    ['Linux x86_64', 'linux'],
  ])('%s is %s', (name, platform) => {
    expect(platformFromName(name)).toBe(platform);
  });

  it('is sent on Windows only, once per change of colour', () => {
    let colour = 'rgb(34, 34, 38)';
    const send = vi.fn(async () => null);
    createFrameColorSync('linux', () => colour, send).sync();
    expect(send).not.toHaveBeenCalled();

    const frame = createFrameColorSync('windows', () => colour, send);
    frame.sync();
    frame.sync();
    colour = 'rgb(10, 20, 30)';
    frame.sync();
    colour = 'rgb(34, 34, 38)';
    frame.sync();
    expect(send.mock.calls).toEqual([['#222226'], ['#0a141e'], ['#222226']]);
  });
});

describe('close button', { timeout: 20_000 }, () => {
  afterEach(() => {
    delete window.__VELMOR__;
    vi.resetModules();
  });

  async function closeWith(answers: Record<string, unknown>) {
    const calls: string[] = [];
    window.__VELMOR__ = {
      label: 'main',
      invoke: vi.fn(async (command: string) => {
        calls.push(command);
        const answer = answers[command];
        if (answer instanceof Error) throw answer.message;
        return answer ?? null;
      }),
      listen: vi.fn(() => () => {}),
      emit: vi.fn(),
    };
    vi.resetModules();
    const features = await import('../../voice/index.ts');
    const leave = vi.spyOn(features, 'emitVoiceLeaveBestEffort');
    const { requestWindowClose } = await import('./windowClose.ts');
    await requestWindowClose();
    return { calls, left: leave.mock.calls.length };
  }

  it.each([
    [{ get_close_to_tray: false }, ['get_close_to_tray', 'handle_close_request'], 1],
    [{ get_close_to_tray: true }, ['get_close_to_tray', 'handle_close_request'], 0],
    [{ get_close_to_tray: new Error('no') }, ['get_close_to_tray', 'handle_close_request'], 1],
    [{ handle_close_request: new Error('gone') }, ['get_close_to_tray', 'handle_close_request', 'plugin:window|close'], 1],
  ])('with %o asks %o and leaves voice %i time(s)', async (answers, calls, left) => {
    expect(await closeWith(answers)).toEqual({ calls, left });
  });
});
