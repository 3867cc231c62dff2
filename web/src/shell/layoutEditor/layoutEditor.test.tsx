import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { useEditLayoutStore, usePanelLayoutStore } from '../layout/panelLayoutStore.ts';
import { collectRegions, popoverPlacement } from './editorModel.ts';
import { LayoutEditor } from './LayoutEditor.tsx';

activateBaseLocale();

/** Boxes come from data-box="left,top,width,height" (jsdom lays nothing out). */
function stubBoxes() {
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const [left, top, width, height] = (this.getAttribute('data-box') ?? '0,0,0,0').split(',').map(Number);
    return { left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON() {} } as DOMRect;
  });
}

function stubWidth(width: number) {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: width >= Number(/min-width: (\d+)px/.exec(query)?.[1] ?? 0),
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
}

function Page() {
  return (
    <div data-edit-row="server" data-box="0,0,1000,600">
      <nav data-edit-region="rail" data-box="0,0,72,600" />
      <aside data-edit-region="channelList" data-box="72,0,240,600" />
      <div data-edit-row="below" data-box="312,0,688,600">
        <main data-edit-region="chat" data-box="312,0,448,600" />
        <aside data-edit-region="memberList" data-box="760,0,240,600" />
      </div>
      <span data-edit-region="header" data-box="312,0,20,10" />
    </div>
  );
}

async function open(width = 1280) {
  stubBoxes();
  stubWidth(width);
  useEditLayoutStore.getState().setEditing(true);
  render(
    <I18nProvider i18n={i18n}>
      <Page />
      <LayoutEditor />
    </I18nProvider>,
  );
  await act(async () => {});
}

const escape = () => fireEvent.keyDown(window, { key: 'Escape' });
const chip = (name: string) => screen.getByText(name, { selector: '.layout-editor__chip span' }).parentElement!;

beforeEach(() => {
  useEditLayoutStore.getState().resetAll();
  usePanelLayoutStore.getState().resetLayout();
});
afterEach(() => {
  cleanup();
  useEditLayoutStore.getState().setEditing(false);
  vi.unstubAllGlobals();
});

describe('layout editor', () => {
  it('outlines the catalogue regions big enough to see', async () => {
    await open();
    expect(collectRegions().map((region) => region.key)).toEqual(['rail:0', 'channelList:1', 'chat:2', 'memberList:3']);
    expect(screen.getAllByText(/./, { selector: '.layout-editor__chip span' }).map((node) => node.textContent)).toEqual([
      'Server rail',
      'Channel list',
      'Messages',
      'Member list',
    ]);
  });

  it('starts a drag only beyond 4 px and never from a button, and stores only a change of side', async () => {
    await open();
    const channels = chip('Channel list');
    fireEvent.pointerDown(channels, { button: 0, clientX: 100, clientY: 10 });
    fireEvent.pointerMove(window, { clientX: 103, clientY: 10 });
    expect(screen.queryByTestId('layout-editor-drag')).toBeNull();
    fireEvent.pointerMove(window, { clientX: 200, clientY: 10 });
    expect(screen.getByTestId('layout-editor-drag').textContent).toContain('Stays here');
    fireEvent.pointerUp(window);
    expect(useEditLayoutStore.getState().sides).toEqual({});

    fireEvent.pointerDown(screen.getByRole('button', { name: 'Style Channel list' }), { button: 0, clientX: 100, clientY: 10 });
    fireEvent.pointerMove(window, { clientX: 900, clientY: 10 });
    expect(screen.queryByTestId('layout-editor-drag')).toBeNull();
    fireEvent.pointerUp(window);

    fireEvent.pointerDown(channels, { button: 0, clientX: 100, clientY: 10 });
    fireEvent.pointerMove(window, { clientX: 110, clientY: 10 });
    fireEvent.pointerMove(window, { clientX: 900, clientY: 10 });
    expect(screen.getByTestId('layout-editor-drag').textContent).toContain('Move here');
    fireEvent.pointerUp(window);
    expect(useEditLayoutStore.getState().sides).toEqual({ channelList: 'right' });
  });

  it('cancels a drag with Escape and closes with the next one', async () => {
    await open();
    fireEvent.pointerDown(chip('Member list'), { button: 0, clientX: 800, clientY: 10 });
    fireEvent.pointerMove(window, { clientX: 400, clientY: 10 });
    escape();
    expect(screen.queryByTestId('layout-editor-drag')).toBeNull();
    fireEvent.pointerUp(window);
    expect(useEditLayoutStore.getState()).toMatchObject({ editing: true, sides: {} });
    escape();
    expect(useEditLayoutStore.getState().editing).toBe(false);
  });

  it('hides the member list by collapsing it, and shows it again from the bottom bar', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Hide Member list' }));
    expect(usePanelLayoutStore.getState().collapsed.memberList).toBe(true);
    expect(useEditLayoutStore.getState().hidden).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Show Member list' }));
    expect(usePanelLayoutStore.getState().collapsed.memberList).toBe(false);
  });

  it.each([
    [1280, ['Friends', 'Notes', 'Show Channel list']],
    [700, ['Show Channel list']],
  ])('at %i px the bottom bar offers %o', async (width, offered) => {
    usePanelLayoutStore.getState().setCollapsed('channelList', true);
    await open(width);
    const bar = screen.getByTestId('layout-editor-bottom');
    expect(Array.from(bar.querySelectorAll('button')).map((button) => button.textContent)).toEqual(offered);
  });

  it('styles a region from its popover; Escape closes the popover only', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Style Messages' }));
    const popover = screen.getByRole('dialog', { name: 'Style Messages' });
    fireEvent.click(screen.getByRole('radio', { name: '110%' }));
    fireEvent.click(screen.getByRole('radio', { name: 'Plate' }));
    expect(useEditLayoutStore.getState().styles.chat).toEqual({ zoom: 1.1, background: 'plate' });
    expect(document.querySelector('[role=dialog]')).toBe(popover);
    escape();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(useEditLayoutStore.getState().editing).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Reset all' }));
    expect(useEditLayoutStore.getState().styles).toEqual({});
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(useEditLayoutStore.getState().editing).toBe(false);
  });

  it('places a popover opened near the right edge 268 px from it', () => {
    expect(popoverPlacement({ left: 1260, top: 10, width: 20, height: 20 }, { width: 1280, height: 720 })).toEqual({ left: 1012, top: 36 });
    expect(popoverPlacement({ left: 0, top: 700, width: 20, height: 20 }, { width: 1280, height: 720 })).toEqual({ left: 8, top: 420 });
  });
});
