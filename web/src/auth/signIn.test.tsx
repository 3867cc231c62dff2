import { forwardRef, StrictMode, useImperativeHandle } from 'react';
import { act, cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { markUnderageSignout } from '../shell/ui/index.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../core/testing/fakes.ts';
import { renderPage } from '../core/testing/renderPage.tsx';
import { authState, setSignedOut } from '../core/auth/authState.ts';
import { CaptchaGate, type CaptchaGateHandle, type CaptchaWidgetProps } from './CaptchaGate.tsx';
import { forgetEmailVerdicts } from './emailCheck.ts';
import Login from './Login.tsx';
import Register from './Register.tsx';
import { SignInApp, signInPageActions } from './SignInApp.tsx';

vi.mock('../core/auth/fingerprint.ts', () => ({ getDeviceFingerprint: async () => '' }));

/** The captcha service's widget, never loaded in tests: this one answers "solved" on a click. */
const widgetResets = vi.fn();
const FakeWidget = forwardRef<{ reset(): void }, CaptchaWidgetProps>(function FakeWidget({ onChange }, ref) {
  useImperativeHandle(ref, () => ({ reset: widgetResets }));
  return (
    <button type="button" onClick={() => onChange?.('solved-token')}>
      solve captcha
    </button>
  );
});
vi.mock('react-google-recaptcha', () => ({ default: FakeWidget }));

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  toast.remove();
  setSignedOut();
  forgetEmailVerdicts();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const captchaOff = () => json({ enabled: false, siteKey: '', enforcement: 'off' });

function routes(request: RecordedRequest, extra: (request: RecordedRequest) => Response | undefined): Response {
  if (request.url.endsWith('/api/auth/captcha-config')) return captchaOff();
  return extra(request) ?? json({ error: 'NOT_FOUND', message: 'Not found' }, 404);
}

const location = () => screen.getByTestId('location');

describe('sign-in page', () => {
  const loginAt = (address = '/login', state?: unknown) =>
    renderPage(address, [{ path: '/login', element: <Login /> }], state);

  async function signIn(email = 'ada@example.test', password = 'hunter2!') {
    const user = userEvent.setup();
    await user.type(screen.getByLabelText('Email'), email);
    await user.type(screen.getByLabelText('Password'), password);
    await user.click(screen.getByRole('button', { name: /Sign in/ }));
    return user;
  }

  it('refuses empty and malformed fields without a request', async () => {
    const requests = installFetch(() => json({}));
    loginAt();
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: /Sign in/ }));
    expect(await screen.findByText('Email is required')).toBeTruthy();
    expect(screen.getByText('Password is required')).toBeTruthy();
    await user.type(screen.getByLabelText('Email'), 'not-an-address');
    await user.click(screen.getByRole('button', { name: /Sign in/ }));
    expect(await screen.findByText('Invalid email address')).toBeTruthy();
    expect(requests.filter((request) => request.url.includes('/api/auth/login'))).toHaveLength(0);
  });

  it.each([
    ['a lockout', json({ error: 'ACCOUNT_LOCKED', message: 'Locked for 10 minutes.' }, 423), 'Too many attempts. Please try again later.'],
    ['a rate limit', json({ error: 'RATE_LIMIT_EXCEEDED', message: 'Slow down.' }, 429), 'Too many attempts. Please try again later.'],
    ['wrong credentials', json({ error: 'INVALID_CREDENTIALS', message: 'Invalid email or password.' }, 401), 'Invalid email or password.'],
  ])('shows %s in the message box', async (_, answer, text) => {
    installFetch(() => answer.clone());
    loginAt();
    await signIn();
    expect((await screen.findByRole('alert')).textContent).toContain(text);
  });

  it('takes a lower-case backup code in the second step and explains a refused code', async () => {
    const logins = installFetch((request) =>
      request.body && (request.body as { totpCode?: string }).totpCode
        ? json({ error: 'INVALID_2FA_CODE', message: 'That code is invalid.' }, 401)
        : json({ success: false, requires2FA: true, userId: 'u1', message: 'Second step required' }),
    );
    const errors = vi.spyOn(toast, 'error');
    loginAt();
    const user = await signIn();
    expect(await screen.findByRole('heading', { name: "Verify it's you." })).toBeTruthy();

    await user.click(screen.getByRole('button', { name: 'Lost your authenticator? Use a backup code' }));
    const field = screen.getByLabelText('Backup code') as HTMLInputElement;
    await user.type(field, 'abcdeg12-34567890');
    expect(field.value).toBe('ABCDE12-34567890');
    expect((screen.getByRole('button', { name: 'Verify' }) as HTMLButtonElement).disabled).toBe(true);

    await user.clear(field);
    await user.type(field, 'abcdef12-34567890');
    await user.click(screen.getByRole('button', { name: 'Verify' }));
    await waitFor(() => expect(errors).toHaveBeenCalledWith('Invalid authenticator code. Please try again.'));
    expect(logins.at(-1)?.body).toMatchObject({ email: 'ada@example.test', password: 'hunter2!', totpCode: 'ABCDEF12-34567890' });

    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByLabelText('Email')).toBeTruthy();
  });

  it('offers a new verification mail with a cool-down', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const requests = installFetch(({ url }) =>
      url.endsWith('/resend-verification')
        ? json({ success: true, message: 'Sent.' })
        : json({ error: 'EMAIL_NOT_VERIFIED', message: 'Please verify your email.', email: 'ada@example.test' }, 403),
    );
    loginAt();
    const user = await signIn();
    expect(await screen.findByText('Verify your email to continue')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Resend verification email' }));
    const button = await screen.findByRole('button', { name: 'Resend in 60s' });
    expect((button as HTMLButtonElement).disabled).toBe(true);
    expect(requests.at(-1)).toMatchObject({ method: 'POST', body: { email: 'ada@example.test' } });
    expect(requests.at(-1)?.headers.has('Authorization')).toBe(false);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByRole('button', { name: 'Resend in 59s' })).toBeTruthy();
  });

  it.each([
    ['?return_to=%2F%2Fevil.test', undefined, '/'],
    ['?return_to=%2Finvite%2Fab', undefined, '/invite/ab'],
    ['', { returnUrl: '/servers/7' }, '/servers/7'],
  ])('sends a signed-in user with %j %j to %j', async (search, state, landing) => {
    await signInAs('u1');
    installFetch(() => json({}));
    loginAt(`/login${search}`, state);
    await waitFor(() => expect(location().textContent).toBe(landing));
  });

  it('shows the under-age notice once, also when rendered twice in strict mode', async () => {
    installFetch(() => json({}));
    markUnderageSignout();
    const notice = /Velmor is for people aged 13 and over, so your account has been disabled/;
    const first = renderPage('/login', [{ path: '/login', element: <StrictMode><Login /></StrictMode> }]);
    expect(await screen.findByText(notice)).toBeTruthy();
    first.unmount();
    loginAt();
    expect(screen.queryByText(notice)).toBeNull();
  });

  it('shows a success message once and keeps the return path', async () => {
    installFetch(() => json({}));
    loginAt('/login', { successMessage: 'Email verified! Please log in.', returnUrl: '/invite/ab' });
    expect(await screen.findByText('Email verified! Please log in.')).toBeTruthy();
    await waitFor(() => expect(location().dataset.state).toBe(JSON.stringify({ returnUrl: '/invite/ab' })));
    expect(screen.getByRole('link', { name: 'Create one' })).toBeTruthy();
  });
});

describe('registration page', () => {
  const registerAt = (state?: unknown) => renderPage('/register', [{ path: '/register', element: <Register /> }], state);

  async function fill(user: ReturnType<typeof userEvent.setup>, fields: Partial<Record<string, string>> = {}) {
    const values = { name: 'Ada', username: 'ada', email: 'ada@example.test', password: 'correct horse', year: '1990', ...fields };
    await user.type(screen.getByLabelText('Display name'), values.name);
    await user.type(screen.getByLabelText('Username'), values.username);
    await user.type(screen.getByLabelText('Email'), values.email);
    await user.type(screen.getByLabelText('Password'), values.password);
    await user.type(screen.getByLabelText('Year of birth'), values.year);
    await user.click(screen.getByRole('checkbox'));
  }

  it('shapes the username as typed and refuses a taken one', async () => {
    installFetch((request) =>
      routes(request, ({ url }) => {
        if (url.includes('/check_username')) return json({ success: true, exists: true, username: 'two_words' });
        if (url.includes('/check_email')) return json({ success: true, valid: true });
      }),
    );
    registerAt();
    const user = userEvent.setup();
    await fill(user, { username: 'Two Wörds' });
    expect((screen.getByLabelText('Username') as HTMLInputElement).value).toBe('two_wrds');
    expect(await screen.findByText('Username is already taken', {}, { timeout: 3000 })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: /Create account/ }));
    expect(await screen.findByText('Please choose a different username.')).toBeTruthy();
  });

  it('shows the e-mail verdict only for the text still in the field', async () => {
    // The first address's answer is held until the field has changed.
    let answerFirst: (response: Response) => void = () => {};
    const heldFirst = new Promise<Response>((resolve) => (answerFirst = resolve));
    const requests = installFetch((request) => {
      if (request.url.includes('email=first%40example.test')) return heldFirst;
      return routes(request, ({ url }) =>
        url.includes('/check_email') ? json({ success: true, valid: false, message: 'That address is taken.' }) : undefined,
      );
    });
    registerAt();
    const user = userEvent.setup();
    const field = screen.getByLabelText('Email');
    await user.type(field, 'first@example.test');
    await waitFor(() => expect(requests.some(({ url }) => url.includes('first%40'))).toBe(true));
    await user.clear(field);
    await user.type(field, 'second@example.test');
    expect(await screen.findByText('That address is taken.')).toBeTruthy();
    await act(async () => answerFirst(json({ success: true, valid: true })));
    expect(screen.getByText('That address is taken.')).toBeTruthy();
  });

  it('requires the captcha when the back end enforces it, and sends the solved token', async () => {
    const requests = installFetch((request) => {
      if (request.url.endsWith('/api/auth/captcha-config')) return json({ enabled: true, siteKey: 'site', enforcement: ' Required ' });
      if (request.url.includes('/check_username')) return json({ success: true, exists: false });
      if (request.url.includes('/check_email')) return json({ success: true, valid: true });
      return json({ success: true, userId: 'u9', emailVerified: false, message: 'Check your inbox.' }, 201);
    });
    registerAt({ returnUrl: '/invite/ab' });
    const user = userEvent.setup();
    await fill(user);
    await user.click(screen.getByRole('button', { name: /Create account/ }));
    expect(await screen.findByText('Please complete the captcha.')).toBeTruthy();

    await user.click(await screen.findByRole('button', { name: 'solve captcha' }));
    await user.click(screen.getByRole('button', { name: /Create account/ }));
    await waitFor(() => expect(location().textContent).toBe('/login'));
    expect(JSON.parse(location().dataset.state!)).toEqual({ successMessage: 'Check your inbox.', returnUrl: '/invite/ab' });
    expect(requests.find((request) => request.url.endsWith('/api/auth/register'))?.body).toMatchObject({
      captchaToken: 'solved-token',
      birthYear: 1990,
      username: 'ada',
    });
  });
});

describe('captcha gate', () => {
  it.each([
    [{ enabled: true, siteKey: 'site', enforcement: 'REQUIRED' }, true, true, true],
    [{ enabled: true, siteKey: 'site', enforcement: 'off' }, true, false, true],
    [{ enabled: true, siteKey: '', enforcement: 'required' }, true, true, false],
    [{ enabled: false, siteKey: 'site', enforcement: 'required' }, false, false, false],
  ])('%j: enabled %s, required %s, widget %s', async (config, enabled, required, widget) => {
    installFetch(() => json(config));
    const gate: { current: CaptchaGateHandle | null } = { current: null };
    renderPage('/', [{ path: '/', element: <CaptchaGate ref={gate} widget={FakeWidget} /> }]);
    await waitFor(() => expect(gate.current?.isEnabled()).toBe(enabled));
    expect(gate.current?.isRequired()).toBe(required);
    expect(!!screen.queryByRole('button', { name: 'solve captcha' })).toBe(widget);
  });

  it('treats an unreachable configuration as off, and clears the token on reset', async () => {
    installFetch(() => Promise.reject(new TypeError('offline')));
    const gate: { current: CaptchaGateHandle | null } = { current: null };
    const onToken = vi.fn();
    renderPage('/', [{ path: '/', element: <CaptchaGate ref={gate} widget={FakeWidget} onToken={onToken} /> }]);
    await waitFor(() => expect(globalThis.fetch).toHaveBeenCalled());
    expect(gate.current?.isRequired()).toBe(false);
    expect(gate.current?.getToken()).toBe('');

    cleanup();
    installFetch(() => json({ enabled: true, siteKey: 'site', enforcement: 'required' }));
    renderPage('/', [{ path: '/', element: <CaptchaGate ref={gate} widget={FakeWidget} onToken={onToken} /> }]);
    await userEvent.setup().click(await screen.findByRole('button', { name: 'solve captcha' }));
    expect(gate.current?.getToken()).toBe('solved-token');
    expect(onToken).toHaveBeenCalledWith('solved-token');
    act(() => gate.current?.reset());
    expect(gate.current?.getToken()).toBe('');
    expect(widgetResets).toHaveBeenCalled();
  });
});

describe('the separate sign-in page', () => {
  it.each([
    ['/settings?tab=voice#top', '/settings?tab=voice#top'],
    ['/invite/', '/'],
    ['/', '/'],
  ])('leaves %s by a full page load of %s', async (address, target) => {
    installFetch(() => json({}));
    const replace = vi.spyOn(signInPageActions, 'replace').mockImplementation(() => {});
    renderPage(address, [{ path: '*', element: <SignInApp /> }]);
    await waitFor(() => expect(replace).toHaveBeenCalled());
    expect(replace).toHaveBeenCalledWith(target);
  });

  it('sends a signed-in user away from registration', async () => {
    await signInAs('u1');
    installFetch(() => json({}));
    vi.spyOn(signInPageActions, 'replace').mockImplementation(() => {});
    // A session restore that finds no stored token would sign out; keep the signed-in state.
    authState._isInitializing = true;
    renderPage('/register', [{ path: '*', element: <SignInApp /> }]);
    await waitFor(() => expect(signInPageActions.replace).toHaveBeenCalledWith('/'));
    authState._isInitializing = false;
  });
});
