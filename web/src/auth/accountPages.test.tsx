import { act, cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyThemeTokens, activeThemeTokens, clearThemeTokens } from '../shell/styles/themeTokens.ts';
import { installBroadcastHub, installFetch, json, signInAs } from '../core/testing/fakes.ts';
import { renderPage } from '../core/testing/renderPage.tsx';
import { authState, setSignedOut } from '../core/auth/authState.ts';
import { BirthYearPrompt } from './BirthYearPrompt.tsx';
import { pinPaletteToDocument } from './palettePin.ts';
import PendingVerificationPage, { REVIEW_POLL_MS, waitingPageActions } from './PendingVerificationPage.tsx';
import ResetPassword, { SIGN_OUT_DELAY_MS } from './ResetPassword.tsx';
import VerifyEmail from './VerifyEmail.tsx';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  installBroadcastHub();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  toast.remove();
  setSignedOut();
  authState.needsBirthYear = false;
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const location = () => screen.getByTestId('location');

describe('e-mail verification', () => {
  it.each([
    ['/verify-email', null, 'This verification link is broken. Try clicking the link from your email again.'],
    ['/verify-email?token=t', json({ error: 'TOKEN_EXPIRED', message: 'This link has expired.' }, 400), 'This link has expired. Links are good for a short while — send yourself a new one.'],
    ['/verify-email?token=t', json({ error: 'INVALID_TOKEN', message: 'This link is invalid.' }, 400), "This link has already been used, or it isn't valid. If you've already verified, just sign in."],
    ['/verify-email?token=t', json({ error: 'OOPS' }, 500), 'Something went wrong on our end. Send a new link, or try again in a minute.'],
  ])('%s answered %#: shows the matching error', async (address, answer, text) => {
    const requests = installFetch(() => answer!.clone());
    renderPage(address, [{ path: '/verify-email', element: <VerifyEmail /> }]);
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.getByRole('heading', { name: "That link didn't work." })).toBeTruthy();
    expect(requests).toHaveLength(answer ? 1 : 0);
  });

  it('verifies once and sends a signed-out visitor to sign in with a message', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    authState.emailVerified = false;
    const requests = installFetch(() => json({ success: true, message: 'Verified.' }));
    renderPage('/verify-email?token=abc', [{ path: '/verify-email', element: <VerifyEmail /> }]);
    expect(await screen.findByRole('heading', { name: "You're verified." })).toBeTruthy();
    expect(authState.emailVerified).toBe(true);
    expect(requests).toEqual([expect.objectContaining({ method: 'POST', body: { token: 'abc' } })]);
    expect(requests[0].headers.has('Authorization')).toBe(false);
    await act(async () => vi.advanceTimersByTimeAsync(2900));
    expect(location().textContent).toBe('/verify-email?token=abc');
    await act(async () => vi.advanceTimersByTimeAsync(200));
    expect(location().textContent).toBe('/login');
    expect(JSON.parse(location().dataset.state!)).toEqual({ successMessage: 'Email verified! Please log in.' });
  });
});

describe('password reset', () => {
  it('sends a link without a token to request a new one', async () => {
    installFetch(() => json({}));
    const errors = vi.spyOn(toast, 'error');
    renderPage('/reset-password', [{ path: '/reset-password', element: <ResetPassword /> }]);
    await waitFor(() => expect(location().textContent).toBe('/forgot-password'));
    expect(errors).toHaveBeenCalledWith('Invalid reset link. Please request a new one.');
  });

  it('refuses short and mismatched passwords, then signs a signed-in user out 3 s after the reset', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await signInAs('u1');
    const requests = installFetch(({ url }) => (url.endsWith('/reset-password') ? json({ success: true }) : json({ success: true })));
    const errors = vi.spyOn(toast, 'error');
    renderPage('/reset-password?token=tok', [{ path: '/reset-password', element: <ResetPassword /> }]);
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    await user.type(screen.getByLabelText('New password'), 'short');
    await user.click(screen.getByRole('button', { name: 'Reset password' }));
    expect(errors).toHaveBeenLastCalledWith('Password must be at least 8 characters');
    await user.type(screen.getByLabelText('New password'), 'er-and-longer');
    await user.type(screen.getByLabelText('Confirm password'), 'something else');
    expect(screen.getByText("These don't match yet.")).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Reset password' }));
    expect(errors).toHaveBeenLastCalledWith('Passwords do not match');

    await user.click(screen.getByRole('button', { name: 'Show password' }));
    expect((screen.getByLabelText('Confirm password') as HTMLInputElement).type).toBe('text');
    await user.clear(screen.getByLabelText('Confirm password'));
    await user.type(screen.getByLabelText('Confirm password'), 'shorter-and-longer');
    await user.click(screen.getByRole('button', { name: 'Reset password' }));
    expect(await screen.findByText('You will be logged out and redirected to login.')).toBeTruthy();
    expect(requests.find((request) => request.url.endsWith('/reset-password'))?.body).toEqual({ token: 'tok', password: 'shorter-and-longer' });

    await act(async () => vi.advanceTimersByTime(SIGN_OUT_DELAY_MS - 100));
    expect(authState.isAuthenticated).toBe(true);
    await act(async () => vi.advanceTimersByTime(200));
    await waitFor(() => expect(location().textContent).toBe('/login'));
    expect(authState.isAuthenticated).toBe(false);
  });
});

describe('waiting page', () => {
  it('polls while the account is under review and reloads once it is let in', async () => {
    vi.useFakeTimers();
    await signInAs('u1');
    let approved = false;
    const requests = installFetch(() => (approved ? json({ success: true, servers: [] }) : json({ error: 'ACCOUNT_PENDING_REVIEW', type: 'pending_verification' }, 403)));
    const reload = vi.spyOn(waitingPageActions, 'reload').mockImplementation(() => {});
    renderPage('/', [{ path: '/', element: <PendingVerificationPage /> }]);
    expect(screen.getByRole('heading', { name: 'Under review.' })).toBeTruthy();
    await act(async () => vi.advanceTimersByTimeAsync(REVIEW_POLL_MS));
    expect(requests).toHaveLength(1);
    expect(reload).not.toHaveBeenCalled();
    approved = true;
    await act(async () => vi.advanceTimersByTimeAsync(REVIEW_POLL_MS));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('asks nothing for a disabled account and says why', async () => {
    vi.useFakeTimers();
    const requests = installFetch(() => json({}));
    renderPage('/', [{ path: '/', element: <PendingVerificationPage reason="account_disabled" underage /> }]);
    expect(screen.getByRole('heading', { name: 'Account disabled.' })).toBeTruthy();
    expect(screen.getByText(/the birth year on this account is under that/)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Check again' })).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(REVIEW_POLL_MS * 3));
    expect(requests).toHaveLength(0);
  });
});

describe('birth-year question', () => {
  const thisYear = new Date().getFullYear();

  async function open() {
    await signInAs('u1');
    authState.needsBirthYear = true;
    renderPage('/', [{ path: '/', element: <BirthYearPrompt /> }]);
    const user = userEvent.setup();
    const field = screen.getByLabelText('Year of birth') as HTMLInputElement;
    return { user, field };
  }

  it('keeps the first four digits and refuses years out of range without a request', async () => {
    const requests = installFetch(() => json({ success: true }));
    const { user, field } = await open();
    await user.type(field, 'a1b9c9d0e5');
    expect(field.value).toBe('1990');
    for (const year of ['199', '1899', String(thisYear + 1)]) {
      await user.clear(field);
      await user.type(field, year);
      await user.click(screen.getByRole('button', { name: 'Confirm' }));
      expect(screen.getByText('Please enter the year you were born.')).toBeTruthy();
    }
    expect(requests).toHaveLength(0);
  });

  it('asks again for an under-13 year, keeps it on "Change year", and saves a year exactly 13 back at once', async () => {
    const requests = installFetch(() => json({ success: true }));
    const { user, field } = await open();
    await user.type(field, String(thisYear - 12));
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(screen.getByRole('heading', { name: 'Are you under 13?' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Change year' }));
    const again = screen.getByLabelText('Year of birth') as HTMLInputElement;
    expect(again.value).toBe(String(thisYear - 12));
    await user.clear(again);
    await user.type(again, String(thisYear - 13));
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    await waitFor(() => expect(authState.needsBirthYear).toBe(false));
    expect(requests).toEqual([expect.objectContaining({ method: 'PUT', body: { birthYear: thisYear - 13 } })]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('signs an under-age account out and leaves the notice for the sign-in page', async () => {
    installFetch(() => json({ error: 'UNDERAGE', type: 'account_underage', message: 'Under age.' }, 403));
    const { user, field } = await open();
    await user.type(field, String(thisYear - 10));
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    await user.click(screen.getByRole('button', { name: `Confirm ${thisYear - 10}` }));
    await waitFor(() => expect(authState.isAuthenticated).toBe(false));
    expect(sessionStorage.getItem('velmor:underage-signout')).toBe('1');
  });

  it('shows the back end\'s message for other refusals, and hides on "Not now"', async () => {
    installFetch(() => json({ error: 'INVALID_BIRTH_YEAR', message: 'Nope.' }, 400));
    const { user, field } = await open();
    await user.type(field, '1990');
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(await screen.findByText('Nope.')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Not now' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('palette pin', () => {
  it('shows the default palette in dark mode and gives the user\'s look back', () => {
    const root = document.documentElement;
    root.setAttribute('data-theme', 'light');
    root.classList.remove('dark');
    applyThemeTokens(root, { '--bg-chat': '#224466' });
    const restore = pinPaletteToDocument('velmor');
    expect(root.getAttribute('data-theme')).toBe('velmor');
    expect(root.classList.contains('dark')).toBe(true);
    expect(root.style.getPropertyValue('--bg-chat')).toBe('');
    restore();
    expect(activeThemeTokens(root)).toEqual({ '--bg-chat': '#224466' });
    expect(root.style.getPropertyValue('--bg-chat')).toBe('#224466');
    clearThemeTokens(root);
  });
});
