import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { checkBackendReachability } from '../core/backend/index.ts';
import { BackendStatusBanner } from './BackendStatusBanner.tsx';

beforeEach(() => {
  activateBaseLocale();
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('BackendStatusBanner', () => {
  it('stays hidden while fine or checking, and keeps the problem up while its Retry runs', async () => {
    vi.stubGlobal('navigator', { onLine: false });
    let answer: () => Promise<Response> = () => Promise.reject(new TypeError('Failed to fetch'));
    vi.stubGlobal('fetch', vi.fn(() => answer()));

    render(
      <I18nProvider i18n={i18n}>
        <BackendStatusBanner />
      </I18nProvider>,
    );
    expect(screen.queryByRole('status')).toBeNull();

    await act(() => checkBackendReachability(50));
    expect(screen.getByRole('status').textContent).toContain('You appear to be offline.');

    let release = () => {};
    answer = () => new Promise<Response>((resolve) => (release = () => resolve(Response.json({ status: 'ok' }))));
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(screen.getByRole('button', { name: 'Retry' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('status').textContent).toContain('offline');

    await act(async () => release());
    await vi.waitFor(() => expect(screen.queryByRole('status')).toBeNull());
  });
});
