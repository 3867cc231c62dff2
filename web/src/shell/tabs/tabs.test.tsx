import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { type Server as ServerRecord } from '../../core/records/index.ts';
import { ServerTabStrip } from './ServerTabStrip.tsx';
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
});
