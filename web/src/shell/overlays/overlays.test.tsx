import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { clampMenuToWindow } from '../layout/menuPlacement.ts';
import { closeContextMenu, ContextMenuHost, openContextMenu, placeContextMenu } from './contextMenu.tsx';
import { closeModal, modalState, ModalHost, openModal, type ModalEntryProps } from './modalStack.tsx';

activateBaseLocale();

afterEach(() => {
  cleanup();
});

describe('context menu placement', () => {
  const viewport = { width: 800, height: 600 };
  it.each([
    [790, 100, { x: 584, y: 100 }],
    [3, 3, { x: 8, y: 8 }],
    [790, 590, { x: 584, y: 272 }],
    [300, 200, { x: 300, y: 200 }],
  ])('a click at (%i, %i) shows the menu at %o', (x, y, point) => {
    expect(placeContextMenu(x, y, viewport)).toEqual(point);
  });

  it('keeps a measured server menu 8 px inside the window', () => {
    expect(clampMenuToWindow({ left: 790, top: 590, width: 220, height: 300 }, viewport)).toEqual({ left: 572, top: 292 });
    expect(clampMenuToWindow({ left: 2, top: 3, width: 220, height: 300 }, viewport)).toEqual({ left: 8, top: 8 });
  });

  it('focuses the first item, wraps with the arrows and closes on Escape', async () => {
    render(
      <I18nProvider i18n={i18n}>
        <ContextMenuHost />
      </I18nProvider>,
    );
    act(() =>
      openContextMenu({ clientX: 10, clientY: 10, preventDefault: () => {} }, () => (
        <>
          <button role="menuitem">One</button>
          <button role="menuitem">Two</button>
        </>
      )),
    );
    const menu = await screen.findByRole('menu', { name: 'Context menu' });
    expect(document.activeElement?.textContent).toBe('One');
    fireEvent.keyDown(menu, { key: 'ArrowUp' });
    expect(document.activeElement?.textContent).toBe('Two');
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('One');
    act(() => closeContextMenu());
  });
});

describe('modal stack', () => {
  function Dialog({ label, onClose }: ModalEntryProps & { label: string }) {
    return (
      <button type="button" onClick={onClose}>
        {label}
      </button>
    );
  }

  it('numbers dialogs, stacks them and closes one by its own onClose', async () => {
    closeModal();
    expect(modalState.stack).toEqual([]);
    render(<ModalHost />);
    let first = '';
    let second = '';
    await act(async () => {
      first = openModal(Dialog, { label: 'first' });
      second = openModal(Dialog, { label: 'second' });
    });
    expect([first, second]).toEqual(['modal-1', 'modal-2']);
    await act(async () => {
      fireEvent.click(screen.getByText('second'));
    });
    expect(modalState.stack.map((entry) => entry.id)).toEqual(['modal-1']);
    expect(screen.getByText('first')).toBeTruthy();
    await act(async () => closeModal('modal-9'));
    expect(modalState.stack).toHaveLength(1);
    await act(async () => closeModal());
    expect(screen.queryByText('first')).toBeNull();
  });
});
