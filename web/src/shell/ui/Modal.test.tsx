import { useState } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { Modal } from './Modal.tsx';
import { Toggle } from './Toggle.tsx';

beforeAll(() => activateBaseLocale());
afterEach(cleanup);

const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
const escape = () => fireEvent.keyDown(document, { key: 'Escape' });

function Stack({ upperDismissable = true }: { upperDismissable?: boolean }) {
  const [lower, setLower] = useState(true);
  const [upper, setUpper] = useState(true);
  return (
    <I18nProvider i18n={i18n}>
      <Modal isOpen={lower} onClose={() => setLower(false)} title="Lower">
        <button>in lower</button>
      </Modal>
      <Modal isOpen={upper} onClose={() => setUpper(false)} title="Upper" dismissable={upperDismissable}>
        <button>in upper</button>
      </Modal>
      <button onClick={() => setLower(false)}>close lower</button>
    </I18nProvider>
  );
}

describe('Modal', () => {
  it('closes one per Escape, top-most first, and unlocks the page only after both', () => {
    document.body.style.overflow = 'auto';
    render(<Stack />);
    expect(document.body.style.overflow).toBe('hidden');
    escape();
    expect(screen.queryByRole('dialog', { name: 'Upper' })).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Lower' })).toBeTruthy();
    expect(document.body.style.overflow).toBe('hidden');
    escape();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.body.style.overflow).toBe('auto');
  });

  it('unlocks the page when the modals close in any order', () => {
    document.body.style.overflow = 'auto';
    render(<Stack />);
    fireEvent.click(screen.getByText('close lower'));
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(document.body.style.overflow).toBe('hidden');
    escape();
    expect(document.body.style.overflow).toBe('auto');
  });

  it('a top-most modal that is not dismissable ignores Escape and backdrop presses and keeps the one below open', () => {
    render(<Stack upperDismissable={false} />);
    escape();
    const upper = screen.getByRole('dialog', { name: 'Upper' });
    fireEvent.mouseDown(upper.parentElement!);
    expect(screen.getAllByRole('dialog')).toHaveLength(2);
    const close = upper.querySelector('button[aria-label="Close"]') as HTMLButtonElement;
    expect(close.disabled).toBe(true);
  });

  it('closes on a backdrop press but not on a press inside the panel', () => {
    render(<Stack />);
    const upper = screen.getByRole('dialog', { name: 'Upper' });
    fireEvent.mouseDown(screen.getByText('in upper'));
    expect(screen.getAllByRole('dialog')).toHaveLength(2);
    fireEvent.mouseDown(upper.parentElement!);
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
  });

  it('is named by its title, else by aria-label', () => {
    render(
      <I18nProvider i18n={i18n}>
        <Modal isOpen onClose={() => {}} aria-label="Pick a colour">
          <p>body</p>
        </Modal>
      </I18nProvider>,
    );
    expect(screen.getByRole('dialog', { name: 'Pick a colour' }).getAttribute('aria-modal')).toBe('true');
  });

  it('without overflowing body shows no header shadow and the short gap above the footer', () => {
    render(
      <I18nProvider i18n={i18n}>
        <Modal isOpen onClose={() => {}} title="Short" footer={<button>ok</button>}>
          <p>body</p>
        </Modal>
      </I18nProvider>,
    );
    const dialog = screen.getByRole('dialog', { name: 'Short' });
    expect(dialog.querySelector('.k-modal-header')!.className).not.toContain('k-scrolled');
    expect(dialog.querySelector('.k-modal-footer')!.className).toContain('k-at-end');
    expect(dialog.parentElement!.parentElement).toBe(document.body);
  });

  it('focuses data-autofocus, traps Tab inside, and gives the focus back to the opener', async () => {
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <I18nProvider i18n={i18n}>
          <button onClick={() => setOpen(true)}>open</button>
          <Modal isOpen={open} onClose={() => setOpen(false)} title="Trap">
            <input aria-label="first field" />
            <input aria-label="second field" data-autofocus="" />
          </Modal>
        </I18nProvider>
      );
    }
    render(<Opener />);
    const opener = screen.getByText('open');
    opener.focus();
    fireEvent.click(opener);
    await nextFrame();
    expect(document.activeElement).toBe(screen.getByLabelText('second field'));
    // jsdom lays nothing out: let every element count as visible.
    const rects = vi.spyOn(Element.prototype, 'getClientRects').mockReturnValue([{}] as unknown as DOMRectList);
    const close = screen.getByRole('button', { name: 'Close' });
    fireEvent.keyDown(document, { key: 'Tab' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(document, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(screen.getByLabelText('second field'));
    rects.mockRestore();
    escape();
    expect(document.activeElement).toBe(opener);
  });
});

describe('Toggle', () => {
  it('asks for the new state and keeps showing the old one until its owner changes it', () => {
    const calls: boolean[] = [];
    render(<Toggle checked onChange={(v) => calls.push(v)} label="Notifications" />);
    const toggle = screen.getByRole('switch', { name: 'Notifications' });
    fireEvent.click(toggle);
    expect(calls).toEqual([false]);
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    expect(toggle.getAttribute('type')).toBe('button');
  });
});
