import { useState } from 'react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { rememberFocus, returnFocus, useFocusReturnWhile } from './focusReturn.ts';
import { Modal } from './Modal.tsx';

beforeAll(() => activateBaseLocale());
afterEach(cleanup);

/** An opener drawn anew (another element, same look) every time the dialog opens or closes, with a field that autofocuses. */
function RedrawnOpener() {
  const [open, setOpen] = useState(false);
  return (
    <I18nProvider i18n={i18n}>
      <button key={String(open)} type="button" aria-label="Add a Server" onClick={() => setOpen(true)}>
        +
      </button>
      <Modal isOpen={open} onClose={() => setOpen(false)} title="Add a Server">
        <input aria-label="Invite link" autoFocus />
      </Modal>
    </I18nProvider>
  );
}

function Menu() {
  const [open, setOpen] = useState(false);
  useFocusReturnWhile(open);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Status
      </button>
      {open && (
        <div role="menu">
          <button type="button" role="menuitem" onClick={() => setOpen(false)}>
            Idle
          </button>
        </div>
      )}
      <button type="button">Elsewhere</button>
    </>
  );
}

describe('focus return', () => {
  it('gives the focus back to a modal opener that was drawn anew, though a field inside took the focus first', async () => {
    render(<RedrawnOpener />);
    screen.getByRole('button', { name: 'Add a Server' }).focus();
    fireEvent.click(screen.getByRole('button', { name: 'Add a Server' }));
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Invite link' }));
    await act(async () => fireEvent.keyDown(document, { key: 'Escape' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Add a Server' }));
  });

  it('gives it back when a choice closes a menu, and leaves it where the user put it otherwise', () => {
    render(<Menu />);
    const opener = screen.getByRole('button', { name: 'Status' });
    opener.focus();
    fireEvent.click(opener);
    screen.getByRole('menuitem').focus();
    fireEvent.click(screen.getByRole('menuitem'));
    expect(document.activeElement).toBe(opener);

    fireEvent.click(opener);
    const elsewhere = screen.getByRole('button', { name: 'Elsewhere' });
    elsewhere.focus();
    fireEvent.click(screen.getByRole('menuitem'));
    expect(document.activeElement).toBe(elsewhere);
  });

  it.each([
    ['nothing had the focus', () => null],
    ['the focus sits on the page', () => document.body],
  ])('remembers nothing when %s', (_case, target) => {
    (document.activeElement as HTMLElement | null)?.blur();
    target()?.focus();
    const memory = rememberFocus();
    expect(memory).toBeNull();
    expect(() => returnFocus(memory)).not.toThrow();
  });
});
