import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authState } from '../../core/auth/index.ts';

const api = vi.hoisted(() => ({ apiFetch: vi.fn(async (..._args: unknown[]) => ({ success: true })) }));
vi.mock('../../core/api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));
const media = vi.hoisted(() => ({ updatePushToTalkSettings: vi.fn(async (..._args: unknown[]) => {}) }));
vi.mock('../../voice/index.ts', async (original) => ({ ...(await original<object>()), ...media }));

import { KeybindManager } from './keybindManager.ts';
import {
  findConflict,
  formatCombo,
  getCombo,
  hydrateKeybinds,
  KEYBIND_ACTIONS,
  KEYBINDS_STORAGE_KEY,
  keybindState,
  resetAllKeybinds,
  resumeKeybinds,
  setKeybind,
  suspendKeybinds,
  toggleHotkeys,
} from './keybindState.ts';

const flush = () => new Promise<void>((resolve) => queueMicrotask(resolve));

async function signIn(id: string | null) {
  authState.user = id ? ({ id, $id: id } as typeof authState.user) : null;
  await flush();
}

function reset() {
  keybindState.overrides = {};
  keybindState.suspended = false;
  keybindState.hotkeysOff = false;
  localStorage.clear();
}

describe('matching key presses', () => {
  let fired: string[];
  let manager: KeybindManager;
  let composer: HTMLTextAreaElement;

  const start = (mac = false) => {
    manager = new KeybindManager({ mac });
    for (const action of KEYBIND_ACTIONS) {
      if (action.id === 'toggle_hotkeys') manager.register(action.id, () => void (fired.push(action.id), toggleHotkeys()));
      else manager.register(action.id, () => void fired.push(action.id));
    }
    manager.init();
  };

  /** Presses a key where the focus is; answers whether the page's default was prevented. */
  const press = (key: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {}) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...mods });
    (document.activeElement ?? document.body).dispatchEvent(event);
    return event.defaultPrevented;
  };

  beforeEach(() => {
    reset();
    fired = [];
    composer = document.createElement('textarea');
    composer.setAttribute('data-chat-input', '');
    document.body.appendChild(composer);
  });
  afterEach(() => {
    manager.destroy();
    composer.remove();
  });

  it.each([
    ['Escape in the composer marks the channel read', 'Escape', {}, 'mark_channel_read'],
    ['PageUp in the composer does nothing', 'PageUp', {}, null],
    ['Ctrl+K in the composer opens the switcher', 'k', { ctrlKey: true }, 'quick_switcher'],
    ['Shift+Ctrl+M matches whatever the case', 'M', { ctrlKey: true, shiftKey: true }, 'toggle_mute'],
    ['Alt+Home goes home', 'Home', { altKey: true }, 'go_home'],
    ['Ctrl+Alt+K matches nothing', 'k', { ctrlKey: true, altKey: true }, null],
  ] as const)('%s', (_name, key, mods, expected) => {
    start();
    composer.focus();
    const prevented = press(key, mods);
    expect(fired).toEqual(expected ? [expected] : []);
    expect(prevented).toBe(!!expected);
  });

  it('PageUp outside an input scrolls the chat', () => {
    start();
    press('PageUp');
    expect(fired).toEqual(['scroll_chat_up']);
  });

  it.each([
    [true, { metaKey: true }, ['quick_switcher']],
    [true, { ctrlKey: true }, []],
    [false, { metaKey: true }, []],
  ] as const)('on a Mac (%s) the primary modifier is Command: %o', (mac, mods, expected) => {
    start(mac);
    press('k', mods);
    expect(fired).toEqual(expected);
  });

  it('Toggle Hotkeys turns the keybinds off, and the same combination turns them on again', () => {
    start();
    press('/', { ctrlKey: true });
    expect(keybindState.hotkeysOff).toBe(true);
    expect(press('k', { ctrlKey: true })).toBe(false);
    press('/', { ctrlKey: true });
    press('k', { ctrlKey: true });
    expect(fired).toEqual(['toggle_hotkeys', 'toggle_hotkeys', 'quick_switcher']);
    expect(keybindState.hotkeysOff).toBe(false);
  });

  it("keeps everything off while the keybind editor is open, the toggle's own combination included", () => {
    start();
    press('/', { ctrlKey: true });
    suspendKeybinds();
    press('/', { ctrlKey: true });
    press('k', { ctrlKey: true });
    expect(keybindState.hotkeysOff).toBe(true);
    resumeKeybinds();
    // The editor closing does not turn toggled-off hotkeys on.
    press('k', { ctrlKey: true });
    expect(fired).toEqual(['toggle_hotkeys']);
    suspendKeybinds();
    resumeKeybinds();
    press('/', { ctrlKey: true });
    press('k', { ctrlKey: true });
    expect(fired).toEqual(['toggle_hotkeys', 'toggle_hotkeys', 'quick_switcher']);
  });

  it('a combination held by two actions fires the earlier one only', () => {
    start();
    setKeybind('go_home', { key: 'k', ctrl: true });
    expect(findConflict('go_home', { key: 'k', ctrl: true })).toBe('quick_switcher');
    press('k', { ctrlKey: true });
    expect(fired).toEqual(['quick_switcher']);
  });

  it('a failing handler is logged and the listener keeps working', () => {
    start();
    manager.register('search', () => {
      throw new Error('boom');
    });
    expect(press('f', { ctrlKey: true })).toBe(true);
    press('k', { ctrlKey: true });
    expect(fired).toEqual(['quick_switcher']);
  });
});

describe('overrides', () => {
  beforeEach(async () => {
    reset();
    vi.useFakeTimers();
    api.apiFetch.mockClear();
    media.updatePushToTalkSettings.mockClear();
    await signIn('u1');
  });
  afterEach(async () => {
    vi.useRealTimers();
    await signIn(null);
  });

  const puts = () => api.apiFetch.mock.calls.map((call) => (call as unknown[])[1] as { method: string; body: { overrides: object } });

  it('three edits within a second give one upload of the final table; hydration gives none', async () => {
    hydrateKeybinds({ search: null });
    await vi.advanceTimersByTimeAsync(2000);
    expect(api.apiFetch).not.toHaveBeenCalled();
    expect(getCombo('search')).toBeNull();

    setKeybind('go_home', { key: 'h', alt: true });
    await vi.advanceTimersByTimeAsync(400);
    setKeybind('toggle_mute', null);
    await vi.advanceTimersByTimeAsync(400);
    setKeybind('go_home', { key: 'g', alt: true });
    await vi.advanceTimersByTimeAsync(999);
    expect(api.apiFetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(puts()).toEqual([
      { method: 'PUT', body: { overrides: { search: null, go_home: { key: 'g', alt: true }, toggle_mute: null } } },
    ]);
    expect(api.apiFetch.mock.calls[0][0]).toMatch(/\/api\/keybinds$/);

    // Suspending and resuming are not edits.
    suspendKeybinds();
    resumeKeybinds();
    toggleHotkeys();
    await vi.advanceTimersByTimeAsync(2000);
    expect(api.apiFetch).toHaveBeenCalledTimes(1);
  });

  it('ignores a hydration that is not an object', () => {
    setKeybind('go_home', null);
    for (const value of [null, 'x', 3, ['a']]) hydrateKeybinds(value);
    expect(getCombo('go_home')).toBeNull();
    expect(keybindState.overrides).toEqual({ go_home: null });
  });

  it("never uploads one account's table to another", async () => {
    hydrateKeybinds({ go_home: { key: 'a', alt: true } });
    // An edit of the first account, then a different account before the upload is due.
    setKeybind('search', null);
    await signIn('u2');
    await vi.advanceTimersByTimeAsync(2000);
    expect(api.apiFetch).not.toHaveBeenCalled();

    // Edits before the second account's own copy arrives wait for it and are replayed onto it.
    setKeybind('toggle_video', null);
    await vi.advanceTimersByTimeAsync(2000);
    expect(api.apiFetch).not.toHaveBeenCalled();
    hydrateKeybinds({ toggle_deafen: null });
    await vi.advanceTimersByTimeAsync(1000);
    expect(puts()).toEqual([{ method: 'PUT', body: { overrides: { toggle_deafen: null, toggle_video: null } } }]);
  });

  it('keeps an unbinding over a reload although a default exists', async () => {
    setKeybind('go_home', null);
    expect(JSON.parse(localStorage.getItem(KEYBINDS_STORAGE_KEY)!)).toEqual({ go_home: null });
    vi.resetModules();
    const fresh = await import('./keybindState.ts');
    expect(fresh.getCombo('go_home')).toBeNull();
    expect(fresh.getCombo('quick_switcher')).toEqual({ key: 'k', ctrl: true });
    resetAllKeybinds();
    expect(getCombo('go_home')).toEqual({ key: 'Home', alt: true });
  });

  it.each([
    [{ key: 't', code: 'KeyT' }, { enabled: true, key: 'KeyT' }],
    [{ key: 't' }, { enabled: false }],
    [null, { enabled: false }],
  ])('binding Push to Talk to %o sets push-to-talk %o', async (combo, expected) => {
    setKeybind('push_to_talk', combo);
    await vi.advanceTimersByTimeAsync(0);
    expect(media.updatePushToTalkSettings).toHaveBeenCalledWith(expected);
  });

  it.each([
    [{ key: 'm', ctrl: true, shift: true }, false, 'Ctrl + Shift + M'],
    [{ key: 'm', ctrl: true, shift: true }, true, '⌘ + ⇧ + M'],
    [{ key: 'ArrowUp', ctrl: true, alt: true, meta: true }, false, 'Ctrl + Alt + Win + ↑'],
    [{ key: ' ' }, false, 'Space'],
    [null, false, 'Not set'],
  ])('shows %o as %s', (combo, mac, text) => {
    expect(formatCombo(combo, 'Not set', mac)).toBe(text);
  });
});
