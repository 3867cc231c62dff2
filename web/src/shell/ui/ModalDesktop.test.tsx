// The backdrop inside the desktop shell: a press over the title bar's drag
// region moves the window instead of closing the modal.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';

afterEach(() => {
  cleanup();
  delete window.__VELMOR__;
});

async function loadInDesktop() {
  const invoke = vi.fn(async () => null);
  window.__VELMOR__ = { label: 'main', invoke, listen: () => () => {}, emit: () => {} };
  vi.resetModules();
  const [{ Modal }, { activateBaseLocale, i18n }, { I18nProvider }] = await Promise.all([
    import('./Modal.tsx'),
    import('../../settings/i18n.ts'),
    import('@lingui/react'),
  ]);
  activateBaseLocale();
  return { Modal, I18nProvider, i18n, invoke };
}

// Each case loads the kit afresh (the bridge is read at load), which a busy machine makes slow.
describe('Modal in the desktop shell', { timeout: 20_000 }, () => {
  it.each([
    ['a drag region', '', true],
    ['an element unmarked with "false"', 'false', false],
  ])('a primary press over %s', async (_name, marker, drags) => {
    const { Modal, I18nProvider, i18n, invoke } = await loadInDesktop();
    const onClose = vi.fn();
    render(
      <I18nProvider i18n={i18n}>
        <header data-drag-region="">
          <span data-testid="under" data-drag-region={marker || undefined} />
        </header>
        <Modal isOpen onClose={onClose} title="Settings" />
      </I18nProvider>,
    );
    const backdrop = screen.getByRole('dialog').parentElement!;
    const under = screen.getByTestId('under');
    document.elementsFromPoint = () => [backdrop, under, document.body];
    fireEvent.mouseDown(backdrop, { button: 0, clientX: 10, clientY: 5 });
    if (drags) {
      expect(invoke).toHaveBeenCalledWith('plugin:window|start_dragging', undefined);
      expect(onClose).not.toHaveBeenCalled();
    } else {
      expect(invoke).not.toHaveBeenCalled();
      expect(onClose).toHaveBeenCalledTimes(1);
    }
  });
});
