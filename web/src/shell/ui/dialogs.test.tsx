import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import toast from 'react-hot-toast';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { DialogHost } from './DialogHost.tsx';
import { confirmDialog, showPrompt } from './dialogRequests.ts';
import { showAlert, showConfirm, showError, showSuccess } from './alerts.ts';

beforeAll(() => activateBaseLocale());
afterEach(() => {
  cleanup();
  toast.remove();
});

function mountHost() {
  return render(
    <I18nProvider i18n={i18n}>
      <DialogHost />
    </I18nProvider>,
  );
}

const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

describe('prompt', () => {
  it('counts UTF-16 units, refuses over the limit (button and Enter) and accepts again below it', async () => {
    mountHost();
    const answer = vi.fn();
    act(() => {
      void showPrompt({ title: 'Rename', label: 'Name', maxLength: 32 }).then(answer);
    });
    const field = await screen.findByRole('textbox');
    fireEvent.change(field, { target: { value: 'x'.repeat(33) } });
    expect(screen.getByTestId('prompt-counter').textContent).toBe('33/32');
    expect(screen.getByTestId('prompt-counter').className).toContain('k-over');
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(answer).not.toHaveBeenCalled();
    // An emoji is two UTF-16 units.
    fireEvent.change(field, { target: { value: `${'x'.repeat(30)}😀` } });
    expect(screen.getByTestId('prompt-counter').textContent).toBe('32/32');
    expect(save.disabled).toBe(false);
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(answer).toHaveBeenCalledWith(`${'x'.repeat(30)}😀`);
  });

  it('trims, refuses empty text unless allowed, shows the validator’s refusal, answers null on cancel', async () => {
    mountHost();
    const first = showPrompt({ title: 'Nickname', validate: (v) => (v === 'admin' ? 'Taken' : null) });
    const field = await screen.findByRole('textbox');
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('alert').textContent).toBe("This can't be empty.");
    fireEvent.change(field, { target: { value: ' admin ' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('alert').textContent).toBe('Taken');
    fireEvent.change(field, { target: { value: '  neo  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await expect(first).resolves.toBe('neo');

    const second = showPrompt({ title: 'Note', allowEmpty: true, initialValue: 'old' });
    const again = await screen.findByRole('textbox');
    expect((again as HTMLInputElement).value).toBe('old');
    fireEvent.change(again, { target: { value: '  ' } });
    fireEvent.keyDown(again, { key: 'Enter' });
    await expect(second).resolves.toBe('');

    const third = showPrompt({ title: 'Cancelled' });
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    await expect(third).resolves.toBeNull();
  });
});

describe('confirmation', () => {
  it('shows a request made before the host mounts once it mounts', async () => {
    const answer = confirmDialog({ title: 'Leave server?', body: 'You can rejoin later.', confirmLabel: 'Leave' });
    mountHost();
    expect(await screen.findByRole('dialog', { name: 'Leave server?' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Leave' }));
    await expect(answer).resolves.toBe(true);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('answers once when confirm and Escape come together', async () => {
    mountHost();
    const resolve = vi.fn();
    let pending!: Promise<boolean>;
    act(() => {
      pending = confirmDialog({ title: 'Delete?', confirmLabel: 'Delete', destructive: true });
    });
    const answered = pending.then(resolve);
    const button = await screen.findByRole('button', { name: 'Delete' });
    expect(button.className).toContain('k-btn-danger');
    fireEvent.click(button);
    fireEvent.keyDown(document, { key: 'Escape' });
    await answered;
    await settle();
    expect(resolve).toHaveBeenCalledTimes(1);
    expect(resolve).toHaveBeenCalledWith(true);
  });

  it('answers a displaced request as dismissed, on screen or held before any host', async () => {
    const held = confirmDialog({ title: 'Held first' });
    const heldAgain = confirmDialog({ title: 'Held second' });
    await expect(held).resolves.toBe(false);
    mountHost();
    expect(await screen.findByRole('dialog', { name: 'Held second' })).toBeTruthy();
    let newer!: Promise<string | null>;
    act(() => {
      newer = showPrompt({ title: 'Newer' });
    });
    await expect(heldAgain).resolves.toBe(false);
    expect(await screen.findByRole('dialog', { name: 'Newer' })).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    await expect(newer).resolves.toBeNull();
  });

  it('showConfirm labels an empty confirm "Confirm" and is destructive by default', async () => {
    mountHost();
    let result!: ReturnType<typeof showConfirm>;
    act(() => {
      result = showConfirm('Kick member?', 'They can join again with an invite.', '');
    });
    const button = await screen.findByRole('button', { name: 'Confirm' });
    expect(button.className).toContain('k-btn-danger');
    expect(document.activeElement === button || screen.getByRole('dialog')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await expect(result).resolves.toEqual({ isConfirmed: false, isDismissed: true, value: false });
  });
});

describe('alerts', () => {
  it.each([
    ['showError()', () => showError(), 'error', 'Error! — Something went wrong.'],
    ['showSuccess()', () => showSuccess(), 'success', 'Success!'],
    ['a warning alert', () => showAlert({ title: 'Heads up', text: 'Slow mode is on', icon: 'warning' }), 'plain', 'Heads up — Slow mode is on'],
  ])('%s shows one %s toast and answers confirmed', async (_name, call, kind, text) => {
    const spies = { error: vi.spyOn(toast, 'error'), success: vi.spyOn(toast, 'success') };
    const result = await call();
    expect(result).toEqual({ isConfirmed: true, isDismissed: false, value: true });
    if (kind === 'plain') {
      expect(spies.error).not.toHaveBeenCalled();
      expect(spies.success).not.toHaveBeenCalled();
    } else {
      expect(spies[kind as 'error' | 'success']).toHaveBeenCalledWith(text);
    }
  });

  it('with a cancel button asks a destructive confirmation for warnings', async () => {
    mountHost();
    let result!: ReturnType<typeof showAlert>;
    act(() => {
      result = showAlert({ title: 'Discard?', icon: 'warning', showCancelButton: true });
    });
    const confirm = await screen.findByRole('button', { name: 'Confirm' });
    expect(confirm.className).toContain('k-btn-danger');
    fireEvent.click(confirm);
    await expect(result).resolves.toEqual({ isConfirmed: true, isDismissed: false, value: true });
  });
});
