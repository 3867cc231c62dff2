import { cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setSignedOut } from '../core/auth/authState.ts';
import { installFetch, json, signInAs } from '../core/testing/fakes.ts';
import { renderPage } from '../core/testing/renderPage.tsx';
import OAuth2Authorize from './OAuth2Authorize.tsx';
import OAuth2Callback, { CALLBACK_CLOSE_MS, readCallback } from './OAuth2Callback.tsx';

const DETAILS = {
  client: { name: 'Scoreboard', logoUrl: '', verified: false, description: 'Keeps scores', privacyUrl: 'javascript:alert(1)', termsUrl: 'https://app.example/terms' },
  scopes: [{ scope: 'openid', description: 'x' }],
  redirectHost: 'app.example',
};

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  toast.remove();
  setSignedOut();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('callback page', () => {
  it.each([
    ['?code=abc&state=s1', { kind: 'success', code: 'abc', state: 's1' }],
    ['?error=access_denied&state=s1', { kind: 'error', message: 'access_denied', details: [['error', 'access_denied'], ['state', 's1']] }],
    ['?error=x&error_description=Nope', { kind: 'error', message: 'Nope', details: [['error', 'x'], ['description', 'Nope']] }],
    ['', { kind: 'error', message: 'none', details: [] }],
  ])('%s', (search, outcome) => {
    expect(readCallback(search, 'none')).toEqual(outcome);
  });

  it('opened directly it shows the code and never closes itself', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const close = vi.spyOn(window, 'close').mockImplementation(() => {});
    window.history.replaceState({}, '', '/oauth2/callback?code=abc&state=s1');
    renderPage('/oauth2/callback?code=abc&state=s1', [{ path: '/oauth2/callback', element: <OAuth2Callback /> }]);
    expect(screen.getByText('Authorized.')).toBeTruthy();
    expect(screen.getByText('You can head back to the app.')).toBeTruthy();
    vi.advanceTimersByTime(CALLBACK_CLOSE_MS * 2);
    expect(close).not.toHaveBeenCalled();
  });
});

describe('consent page', () => {
  it('shows the unreviewed warning and only web links, sends no challenge fields when none came, and does not follow a foreign answer', async () => {
    await signInAs('u1');
    const requests = installFetch((request) => {
      if (request.url.includes('/oauth2/authorize/details')) return json(DETAILS);
      if (request.url.endsWith('/oauth2/authorize')) return json({ redirect_url: 'https://app.example.evil.net/cb?code=1' });
      return json({});
    });
    renderPage('/oauth2/authorize?client_id=c1&redirect_uri=https%3A%2F%2Fapp.example%2Fcb&response_type=code&scope=openid&state=s1', [
      { path: '/oauth2/authorize', element: <OAuth2Authorize /> },
    ]);
    await screen.findByText('Scoreboard wants to use your Velmor account');
    expect(screen.getByText("Velmor hasn't reviewed this app")).toBeTruthy();
    expect(screen.queryByText('Privacy policy')).toBeNull();
    expect(screen.getByText('Terms').closest('a')?.getAttribute('href')).toBe('https://app.example/terms');
    expect(screen.getByText('Know who you are on Velmor')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Authorize' }));
    await screen.findByText("The app's answer couldn't be delivered. Try again from the app.");
    const decision = requests.find((request) => request.method === 'POST');
    expect(decision?.body).toEqual({ client_id: 'c1', redirect_uri: 'https://app.example/cb', scope: 'openid', state: 's1', response_type: 'code', approved: true });
  });

  it('shows the back end description when the link is refused', async () => {
    await signInAs('u1');
    installFetch(() => json({ error: 'INVALID_SCOPE', message: 'x', error_description: '  This app may not ask for: email.  ' }, 400));
    renderPage('/oauth2/authorize?client_id=c1&redirect_uri=https%3A%2F%2Fapp.example%2Fcb&response_type=code&scope=email', [
      { path: '/oauth2/authorize', element: <OAuth2Authorize /> },
    ]);
    await waitFor(() => expect(screen.getByText("This link can't be used")).toBeTruthy());
    expect(screen.getByText('This app may not ask for: email.')).toBeTruthy();
  });
});
