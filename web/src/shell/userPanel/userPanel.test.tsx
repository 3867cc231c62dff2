import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';

const api = vi.hoisted(() => ({ apiFetch: vi.fn<(url: string, options?: { method?: string; body?: unknown }) => Promise<unknown>>() }));
vi.mock('../../core/api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));
const toasts = vi.hoisted(() => ({ showErrorToast: vi.fn(), showSuccessToast: vi.fn() }));
vi.mock('../ui/toast.tsx', async (original) => ({ ...(await original<object>()), ...toasts }));

import { ApiError } from '../../core/backend/index.ts';
import { authState } from '../../core/auth/index.ts';
import { presenceState } from '../../core/presence.ts';
import { UserInfoPanel } from './UserInfoPanel.tsx';

activateBaseLocale();

const puts = () => api.apiFetch.mock.calls.filter((call) => call[1]?.method === 'PUT').map((call) => call[1]!.body);

async function renderPanel() {
  render(
    <I18nProvider i18n={i18n}>
      <MemoryRouter>
        <UserInfoPanel />
      </MemoryRouter>
    </I18nProvider>,
  );
  await act(async () => {});
}

beforeEach(() => {
  api.apiFetch.mockReset();
  api.apiFetch.mockImplementation(async (url) => (url.includes('/get_profile') ? { success: true, user: { name: 'Robin Hood', username: 'robin', avatarUrl: 'https://x.test/a.png' } } : { success: true }));
  toasts.showErrorToast.mockClear();
  authState.user = { id: 'u1', $id: 'u1', name: 'Robin', username: '' } as typeof authState.user;
  presenceState.presenceMap = { u1: { userId: 'u1', statusType: 'online', statusText: 'Brewing', statusEmoji: '☕' } };
});
afterEach(() => {
  cleanup();
  authState.user = null;
  presenceState.presenceMap = {};
});

describe('user info panel', () => {
  it('shows the fetched profile and copies its picture and username into the session', async () => {
    await renderPanel();
    expect(api.apiFetch.mock.calls[0][0]).toMatch(/\/get_profile\?userId=u1$/);
    expect(screen.getByRole('button', { name: /^Robin Hood,\s*☕ Brewing$/ })).toBeTruthy();
    expect(authState.user).toMatchObject({ avatarUrl: 'https://x.test/a.png', username: 'robin', name: 'Robin' });
  });

  it('changes the status with one request, keeps the custom text, and sends nothing for the current one', async () => {
    await renderPanel();
    const open = () => fireEvent.click(screen.getByRole('button', { name: /^Robin Hood,/ }));
    open();
    expect(document.activeElement).toBe(screen.getByRole('menuitemradio', { name: 'Online' }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Online' }));
    expect(screen.queryByRole('menu')).toBeNull();
    open();
    await act(async () => fireEvent.click(screen.getByRole('menuitemradio', { name: 'Invisible' })));
    expect(puts()).toEqual([{ statusType: 'invisible', statusText: 'Brewing', statusEmoji: '☕' }]);
    expect(presenceState.presenceMap.u1).toMatchObject({ statusType: 'invisible', isOnline: false, statusText: 'Brewing' });
  });

  it('reports a failed change and leaves the presence alone', async () => {
    await renderPanel();
    api.apiFetch.mockRejectedValueOnce(new Error('down'));
    fireEvent.click(screen.getByRole('button', { name: /^Robin Hood,/ }));
    await act(async () => fireEvent.click(screen.getByRole('menuitemradio', { name: 'Do Not Disturb' })));
    expect(toasts.showErrorToast).toHaveBeenCalledWith('Failed to update status');
    expect(presenceState.presenceMap.u1.statusType).toBe('online');
  });

  it('moves through the status menu with the arrows, Home and End, and Escape returns the focus', async () => {
    await renderPanel();
    const identity = screen.getByRole('button', { name: /^Robin Hood,/ });
    fireEvent.click(identity);
    const menu = screen.getByRole('menu', { name: 'Status' });
    fireEvent.keyDown(menu, { key: 'ArrowUp' });
    expect(document.activeElement?.textContent).toBe('Edit Custom Status');
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('Online');
    fireEvent.keyDown(menu, { key: 'End' });
    expect(document.activeElement?.textContent).toBe('Edit Custom Status');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(identity);
  });
});

describe('custom status dialog', () => {
  async function openDialog() {
    await renderPanel();
    fireEvent.click(screen.getByRole('button', { name: /^Robin Hood,/ }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'Edit Custom Status' })));
    return screen.getByRole('textbox') as HTMLInputElement;
  }

  it('starts from the current presence and counts down to the 128-character limit', async () => {
    presenceState.presenceMap.u1 = { userId: 'u1', statusType: 'dnd', statusText: 'Busy', statusEmoji: '' };
    const field = await openDialog();
    expect(field.value).toBe('Busy');
    expect(screen.getByRole('radio', { name: 'Do Not Disturb' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByTestId('status-remaining').textContent).toBe('124');
    fireEvent.change(field, { target: { value: 'x'.repeat(129) } });
    expect(field.value).toHaveLength(128);
    const remaining = screen.getByTestId('status-remaining');
    expect([remaining.textContent, remaining.className.includes('--low')]).toEqual(['0', true]);
  });

  it('clears to online without text and saves that', async () => {
    await openDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect((screen.getByRole('button', { name: 'Clear' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(puts()).toEqual([{ statusType: 'online', statusText: '', statusEmoji: '' }]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(presenceState.presenceMap.u1).toMatchObject({ statusType: 'online', statusText: null, isOnline: true });
  });

  it("keeps the dialog and the user's input after a failed save, with the server's message", async () => {
    const field = await openDialog();
    fireEvent.change(field, { target: { value: 'Out fishing' } });
    api.apiFetch.mockRejectedValueOnce(new ApiError('Status text must be one line', 400, { error: 'VALIDATION_ERROR' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(toasts.showErrorToast).toHaveBeenCalledWith('Status text must be one line');
    expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('Out fishing');
  });
});
