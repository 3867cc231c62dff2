import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { dragOutcome } from './PanelResizer.tsx';
import { editLayoutCss, migrateOldWidths, useEditLayoutStore, usePanelLayoutStore } from './panelLayoutStore.ts';

activateBaseLocale();

beforeEach(() => {
  localStorage.clear();
  usePanelLayoutStore.getState().resetLayout();
  useEditLayoutStore.getState().resetAll();
});
afterEach(cleanup);

describe('panel layout store', () => {
  it.each([
    ['channelList', 150, 200],
    ['channelList', 999, 400],
    ['searchPanel', 512.6, 513],
  ] as const)('setWidth of %s to %s stores %s', (panel, width, stored) => {
    usePanelLayoutStore.getState().setWidth(panel, width);
    expect(usePanelLayoutStore.getState().widths[panel]).toBe(stored);
  });

  it.each([
    [[250, 250, 300], 250],
    [[250, 300], 300],
    [[240], undefined],
    [[120], undefined],
  ])('older channel-list widths %o migrate to %s', (widths, expected) => {
    const storage = window.localStorage;
    storage.clear();
    widths.forEach((width, i) => storage.setItem(`panel-width-channelList-velmor-s${i}`, String(width)));
    storage.setItem('panel-width-dmSidebar', '288');
    storage.setItem('panel-width-memberList-s1', 'wide');
    expect(migrateOldWidths(storage)).toEqual(expected === undefined ? {} : { channelList: expected });
    expect(Object.keys(storage).sort()).toEqual(['panel-width-memberList-s1']);
  });

  it('migrates nothing once the store has been written', () => {
    localStorage.setItem('velmor-layout-v1', '{}');
    localStorage.setItem('panel-width-dmUserSidebar', '320');
    expect(migrateOldWidths()).toEqual({});
    expect(localStorage.getItem('panel-width-dmUserSidebar')).toBe('320');
  });

  it.each([
    ['channelList', 240, -97, { collapsed: true, width: 0 }],
    ['channelList', 240, -96, { collapsed: false, width: 200 }],
    ['memberList', 240, -97, { collapsed: true, width: 0 }],
    ['searchPanel', 420, -400, { collapsed: false, width: 320 }],
    ['channelList', 0, 150, { collapsed: false, width: 200 }],
  ] as const)('dragging %s from %s by %s ends %o', (panel, start, delta, outcome) => {
    expect(dragOutcome(panel, start, delta)).toEqual(outcome);
  });
});

describe('a page with a marked panel', () => {
  /** Renders the page with the store module as a fresh load would find it; answers that store. */
  async function renderPage() {
    const { usePanel, usePanelLayoutStore } = await import('./panelLayoutStore.ts');
    const { PanelResizer } = await import('./PanelResizer.tsx');
    function Page() {
      const { width, collapsed } = usePanel('channelList');
      return (
        <div data-testid="row" style={{ display: 'flex' }}>
          <aside data-panel="channelList" data-testid="panel" style={{ width: collapsed ? 0 : width, display: collapsed ? 'none' : undefined }} />
          <PanelResizer panel="channelList" panelSide="left" />
          <main />
        </div>
      );
    }
    render(
      <I18nProvider i18n={i18n}>
        <Page />
      </I18nProvider>,
    );
    return usePanelLayoutStore;
  }

  it('collapses a panel dragged below the threshold and keeps it collapsed after a reload', async () => {
    const store = await renderPage();
    const handle = screen.getByRole('separator', { name: 'Resize channel list' });
    expect(handle.getAttribute('aria-valuenow')).toBe('240');
    fireEvent.pointerDown(handle, { button: 0, clientX: 240, pointerId: 1 });
    fireEvent.pointerMove(handle, { clientX: 130, pointerId: 1 });
    expect(screen.getByTestId('panel').style.visibility).toBe('hidden');
    fireEvent.pointerUp(handle, { clientX: 130, pointerId: 1 });
    expect(store.getState().collapsed.channelList).toBe(true);
    expect(JSON.parse(localStorage.getItem('velmor-layout-v1')!)).toMatchObject({ state: { collapsed: { channelList: true } }, version: 1 });

    cleanup();
    vi.resetModules();
    await renderPage();
    expect(screen.getByTestId('panel').style.display).toBe('none');
    expect(screen.getByRole('separator').getAttribute('aria-valuenow')).toBe('0');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Show channel list' })));
    expect(screen.getByTestId('panel').style.width).toBe('240px');
  });

  it('collapses from the minimum by keyboard and grows back to it', async () => {
    const store = await renderPage();
    const handle = screen.getByRole('separator');
    act(() => store.getState().setWidth('channelList', 210));
    fireEvent.keyDown(handle, { key: 'ArrowLeft' });
    expect(store.getState().widths.channelList).toBe(200);
    fireEvent.keyDown(handle, { key: 'ArrowLeft' });
    expect(store.getState().collapsed.channelList).toBe(true);
    fireEvent.keyDown(handle, { key: 'ArrowRight', shiftKey: true });
    expect(store.getState()).toMatchObject({ widths: { channelList: 200 }, collapsed: { channelList: false } });
    fireEvent.keyDown(handle, { key: 'ArrowRight', shiftKey: true });
    expect(store.getState().widths.channelList).toBe(248);
    fireEvent.keyDown(handle, { key: 'Home' });
    expect(store.getState().widths.channelList).toBeUndefined();
  });
});

describe('edit layout style sheet', () => {
  const css = () => editLayoutCss(useEditLayoutStore.getState());

  it('writes the rules of styles, sides and hidden regions in order', () => {
    const store = useEditLayoutStore.getState();
    store.setStyle('chat', { zoom: 1.1 });
    store.setStyle('chat', { background: 'plate' });
    store.setStyle('header', { background: '#12ab9F' });
    store.setStyle('composer', { zoom: 1 });
    store.setSide('channelList', 'right');
    store.setSide('memberList', 'left');
    store.setSide('homeFriends', 'left');
    store.setHidden('homeJump', true);
    expect(css().split('\n')).toEqual([
      '[data-edit-region="chat"]{zoom:1.1;background-color:var(--bg-plate) !important}',
      '[data-edit-region="header"]{background-color:#12ab9F !important}',
      '[data-edit-row="server"]{flex-direction:row-reverse}',
      '[data-edit-row="below"]{flex-direction:row-reverse}',
      '@media (min-width:1321px){[data-edit-row="home"]{grid-template-columns:300px minmax(0,1fr)}[data-edit-row="home"]>[data-edit-region="homeFriends"]{order:-1}}',
      '[data-edit-region="homeJump"]{display:none !important}',
    ]);
  });

  it.each(['#12345', 'red', '#12345g', 'url(x)'])('ignores the custom background %s', (background) => {
    useEditLayoutStore.getState().setStyle('chat', { background });
    expect(css()).toBe('');
  });

  it('gives a hidden friends block on the left only the one-column rule', () => {
    useEditLayoutStore.getState().setSide('homeFriends', 'left');
    useEditLayoutStore.getState().setHidden('homeFriends', true);
    expect(css().split('\n')).toEqual([
      '[data-edit-row="home"]{grid-template-columns:minmax(0,1fr)}',
      '[data-edit-region="homeFriends"]{display:none !important}',
    ]);
  });

  it('resets a region: a movable one loses its side, a fixed one leaves the sides alone', () => {
    const store = useEditLayoutStore.getState();
    store.setStyle('channelList', { zoom: 1.25 });
    store.setSide('channelList', 'right');
    store.setSide('dmProfile', 'left');
    store.setHidden('channelList', true);
    store.resetRegion('header');
    expect(useEditLayoutStore.getState().sides).toEqual({ channelList: 'right', dmProfile: 'left' });
    store.resetRegion('channelList');
    expect(useEditLayoutStore.getState()).toMatchObject({ styles: {}, sides: { dmProfile: 'left' }, hidden: [] });
  });
});
