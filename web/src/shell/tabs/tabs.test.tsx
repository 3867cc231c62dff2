import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { type Server as ServerRecord } from '../../core/records/index.ts';
import { ServerTabStrip } from './ServerTabStrip.tsx';
import { reorderTarget } from './reorder.ts';
import { readDrop } from './tabDrop.ts';
import { closeTabAndFollow, followRoute, openDmTab, TABS_STORAGE_KEY, useTabsStore, type Tab } from './tabsStore.ts';

activateBaseLocale();

const state = () => useTabsStore.getState();
const shown = () => state().tabs.map((tab) => `${tab.kind}:${tab.targetId}${tab.channelId ? `/${tab.channelId}` : ''}${tab.pinned ? '*' : ''}`);
const selected = () => state().tabs.find((tab) => tab.id === state().activeTabId);

beforeEach(() => {
  useTabsStore.setState({ tabs: [], activeTabId: null });
});
afterEach(() => {
  cleanup();
  serverStoreState.servers = [];
  serverStoreState.serverChannels = {};
  serverStoreState.unreadCounts = {};
  serverStoreState.mentionCounts = {};
});

describe('tab strip store', () => {
  it('opens a tab per server visited and keeps one automatic conversation tab', () => {
    for (const path of ['/servers/a/channels/c1', '/servers/b', '/servers/c/settings']) followRoute(path);
    for (const path of ['/dm/u1', '/dm/u2', '/dm/u3']) followRoute(path);
    expect(shown()).toEqual(['server:a/c1', 'server:b', 'server:c', 'dm:u3']);
    expect(selected()?.targetId).toBe('u3');
    followRoute('/dashboard');
    expect(state().activeTabId).toBeNull();
    followRoute('/servers/discover');
    expect(shown()).toHaveLength(4);
  });

  it('leaves a conversation opened from the picker alone when other conversations are visited', () => {
    const go = vi.fn();
    openDmTab('u1', go);
    expect(go).toHaveBeenCalledWith('/dm/u1');
    followRoute('/dm/u1');
    followRoute('/dm/u2');
    followRoute('/dm/u3');
    expect(shown()).toEqual(['dm:u1*', 'dm:u3']);
  });

  it("forgets a tab's channel when its server's settings are opened", () => {
    followRoute('/servers/a/channels/c1');
    followRoute('/servers/a/settings');
    expect(shown()).toEqual(['server:a']);
  });

  it.each([
    ['the selected middle tab', 1, 'b', ['a', 'c'], 'c', '/servers/c/channels/c3'],
    ['a tab not selected', 0, 'b', ['b', 'c'], 'b', null],
  ])('closing %s', (_name, index, selectedBefore, left, selectedAfter, navigated) => {
    followRoute('/servers/a');
    followRoute('/servers/c/channels/c3');
    followRoute('/servers/b');
    state().setTabs([...state().tabs].sort((x, y) => x.targetId.localeCompare(y.targetId)));
    expect(selected()?.targetId).toBe(selectedBefore);
    const go = vi.fn();
    closeTabAndFollow(state().tabs[index].id, go);
    expect(state().tabs.map((tab) => tab.targetId)).toEqual(left);
    expect(selected()?.targetId).toBe(selectedAfter);
    expect(go.mock.calls).toEqual(navigated ? [[navigated]] : []);
  });

  it('goes to the dashboard when the last tab closes', () => {
    followRoute('/servers/a');
    const go = vi.fn();
    closeTabAndFollow(state().tabs[0].id, go);
    expect(go).toHaveBeenCalledWith('/dashboard');
    expect(state().activeTabId).toBeNull();
  });

  it('migrates a stored older state and drops the entries it cannot read', async () => {
    localStorage.setItem(
      TABS_STORAGE_KEY,
      JSON.stringify({
        state: { tabs: [{ id: 't1', serverId: 's1', channelId: 'c1' }, { id: 't2' }, { id: 't3', serverId: 's3' }, 'junk'], activeTabId: 't3' },
        version: 1,
      }),
    );
    vi.resetModules();
    const fresh = await import('./tabsStore.ts');
    expect(fresh.useTabsStore.getState()).toMatchObject({
      tabs: [
        { id: 't1', kind: 'server', targetId: 's1', channelId: 'c1' },
        { id: 't3', kind: 'server', targetId: 's3' },
      ],
      activeTabId: 't3',
    });
    expect(JSON.parse(localStorage.getItem(TABS_STORAGE_KEY)!).version).toBe(2);
    localStorage.removeItem(TABS_STORAGE_KEY);
  });

  it.each([
    [{ 'application/x-velmor-server': '{"serverId":"s1"}' }, { serverId: 's1' }],
    [{ 'application/x-velmor-server': '{bad', 'application/x-velmor-dm': '{"userId":"u1"}' }, { userId: 'u1' }],
    [{ 'text/plain': 'velmor-dm:u9' }, { userId: 'u9' }],
    [{ 'text/plain': 'velmor-server:s2' }, { serverId: 's2' }],
    [{ 'text/plain': 'hello' }, null],
  ])('reads the drop %o as %o', (data: Record<string, string>, expected) => {
    expect(readDrop({ types: Object.keys(data), getData: (type: string) => data[type] ?? '' })).toEqual(expected);
  });
});

describe('tab elements', () => {
  function renderStrip(tabs: Tab[], activeTabId: string) {
    useTabsStore.setState({ tabs, activeTabId });
    render(
      <I18nProvider i18n={i18n}>
        <MemoryRouter initialEntries={['/servers/s2']}>
          <ServerTabStrip navigate={() => {}} />
        </MemoryRouter>
      </I18nProvider>,
    );
  }

  it('caps the mention badge at 99+, and a selected tab shows no unread dot', async () => {
    serverStoreState.servers = [
      { id: 's1', name: 'Loud' },
      { id: 's2', name: 'Quiet' },
    ] as unknown as ServerRecord[];
    serverStoreState.serverChannels = { s1: [{ id: 'c1' }, { id: 'c2' }], s2: [{ id: 'c3' }] } as never;
    serverStoreState.unreadCounts = { c1: 5, c3: 2 };
    serverStoreState.mentionCounts = { c1: 100, c2: 20 };
    renderStrip(
      [
        { id: 't1', kind: 'server', targetId: 's1' },
        { id: 't2', kind: 'server', targetId: 's2' },
        { id: 't3', kind: 'server', targetId: 's9' },
      ],
      't2',
    );
    await act(async () => {});
    const [loud, quiet, missing] = screen.getAllByRole('tab');
    expect(loud.textContent).toContain('99+');
    expect(loud.closest('[data-tip]')?.getAttribute('data-tip')).toBe('Loud · 5 unread');
    expect(quiet.getAttribute('aria-selected')).toBe('true');
    expect(quiet.querySelector('[data-testid=tab-dot]')).toBeNull();
    expect(missing.textContent).toContain('Loading…');
    fireEvent.click(screen.getAllByTestId('close-tab')[0]);
    expect(state().tabs.map((tab) => tab.id)).toEqual(['t2', 't3']);
    expect(state().activeTabId).toBe('t2');
  });

  it('is a tab list of tabs only, one tab stop, walked by arrows and closed with Delete', async () => {
    serverStoreState.servers = [
      { id: 's1', name: 'Loud' },
      { id: 's2', name: 'Quiet' },
    ] as unknown as ServerRecord[];
    renderStrip(
      [
        { id: 't1', kind: 'server', targetId: 's1' },
        { id: 't2', kind: 'server', targetId: 's2' },
      ],
      't2',
    );
    await act(async () => {});
    const list = screen.getByRole('tablist', { name: 'Server tabs' });
    // Nothing in the list but tabs is exposed: the close buttons are the tabs' siblings, hidden, out of the tab order.
    expect(screen.queryAllByRole('button')).toEqual([]);
    for (const button of screen.getAllByTestId('close-tab')) {
      expect(button.closest('[role="tab"]')).toBeNull();
      expect(button.tabIndex).toBe(-1);
    }
    const [loud, quiet] = screen.getAllByRole('tab');
    expect([loud.tabIndex, quiet.tabIndex]).toEqual([-1, 0]);
    quiet.focus();
    fireEvent.keyDown(quiet, { key: 'ArrowRight' });
    expect(document.activeElement).toBe(loud);
    fireEvent.keyDown(loud, { key: 'Delete' });
    expect(state().tabs.map((tab) => tab.id)).toEqual(['t2']);
    expect(list.querySelectorAll('[role="tab"]')).toHaveLength(1);
  });

  it('is reordered by dragging a tab past the middle of its neighbour, and the release is no click on it', async () => {
    // The document has no layout here: each tab is 150 px wide with 4 px between tabs, in document order.
    const place = (element: HTMLElement) => [...(element.parentElement?.children ?? [])].indexOf(element) * 154;
    const left = vi.spyOn(HTMLElement.prototype, 'offsetLeft', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('srvtab') ? place(this) : 0;
    });
    const width = vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('srvtab') ? 150 : 0;
    });
    try {
      renderStrip(
        [
          { id: 't1', kind: 'server', targetId: 's1' },
          { id: 't2', kind: 'server', targetId: 's2' },
          { id: 't3', kind: 'server', targetId: 's3' },
        ],
        't2',
      );
      await act(async () => {});
      const pointer = (type: string, clientX: number, button = 0) =>
        Object.assign(new MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY: 10, button }), { pointerId: 1 });
      const [first] = screen.getAllByTestId('server-tab');
      // A middle press or a press that moves less than 3 px drags nothing.
      await act(async () => {
        first.dispatchEvent(pointer('pointerdown', 10, 1));
        window.dispatchEvent(pointer('pointermove', 200));
        window.dispatchEvent(pointer('pointerup', 200));
        first.dispatchEvent(pointer('pointerdown', 10));
        window.dispatchEvent(pointer('pointermove', 12));
        window.dispatchEvent(pointer('pointerup', 12));
      });
      expect(state().tabs.map((tab) => tab.id)).toEqual(['t1', 't2', 't3']);
      // Dragged 70 px right, the first tab's right edge (220) is short of the second's middle (229); 80 px passes it.
      await act(async () => {
        first.dispatchEvent(pointer('pointerdown', 10));
        window.dispatchEvent(pointer('pointermove', 80));
      });
      expect(state().tabs.map((tab) => tab.id)).toEqual(['t1', 't2', 't3']);
      expect(first.style.transform).toContain('translateX(70px)');
      expect(first.style.zIndex).toBe('1');
      await act(async () => {
        window.dispatchEvent(pointer('pointermove', 90));
      });
      expect(state().tabs.map((tab) => tab.id)).toEqual(['t2', 't1', 't3']);
      // Moved to the second place, the tab is still drawn under the pointer: 80 px from its first place.
      expect(first.style.transform).toContain('translateX(-74px)');
      await act(async () => {
        window.dispatchEvent(pointer('pointerup', 90));
        fireEvent.click(first, { detail: 1 });
      });
      expect(state().activeTabId).toBe('t2');
      // The next click on it selects it.
      await act(async () => {
        first.dispatchEvent(pointer('pointerdown', 10));
        window.dispatchEvent(pointer('pointerup', 10));
        fireEvent.click(first, { detail: 1 });
      });
      expect(state().activeTabId).toBe('t1');
    } finally {
      left.mockRestore();
      width.mockRestore();
    }
  });

  it.each([
    [0, 69, 1, 0],
    [0, 80, 1, 1],
    [0, 80, -1, 0],
    [1, -80, -1, 0],
    [1, -70, -1, 1],
    [2, 100, 1, 2],
    [1, 200, 0, 1],
  ])('moves the tab at %i drawn %i px off its place, going %i, to %i', (index, offset, direction, target) => {
    const spans = [0, 154, 308].map((left) => ({ left, width: 150 }));
    expect(reorderTarget(spans, index, offset, direction)).toBe(target);
  });
});
