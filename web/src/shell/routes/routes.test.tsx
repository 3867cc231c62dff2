import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter, useLocation, useNavigationType } from 'react-router';
import { useEffect, type ReactNode } from 'react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { SignedInRoutes, SignedOutRoutes } from './RouteTables.tsx';
import { AUTH_HANDOFF_KEY, handoffAddress } from './authRouteGuard.tsx';
import { locationActions } from './redirects.tsx';
import { pageLoaders } from './pageModules.ts';

activateBaseLocale();

const seen: { path: string; type: string } = { path: '', type: '' };
function Probe() {
  const location = useLocation();
  const type = useNavigationType();
  useEffect(() => {
    seen.path = location.pathname + location.search + location.hash;
    seen.type = type;
  });
  return null;
}

function StubLayout({ children }: { children?: ReactNode }) {
  return <div data-testid="layout">{children}</div>;
}

async function visit(path: string, signedIn: boolean) {
  render(
    <I18nProvider i18n={i18n}>
      <MemoryRouter initialEntries={['/start', path]} initialIndex={1}>
        {signedIn ? <SignedInRoutes Layout={StubLayout} /> : <SignedOutRoutes />}
        <Probe />
      </MemoryRouter>
    </I18nProvider>,
  );
  // Lets the lazy page modules resolve.
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

afterEach(() => {
  cleanup();
  sessionStorage.clear();
});

describe('page modules', () => {
  // First in this file: no test before it has rendered the discovery page.
  it('renders a page whose module the preloader has loaded at once, without its loading placeholder', async () => {
    await pageLoaders.ServerDiscovery();
    act(() => {
      render(
        <I18nProvider i18n={i18n}>
          <MemoryRouter initialEntries={['/servers/discover']}>
            <SignedInRoutes Layout={StubLayout} />
          </MemoryRouter>
        </I18nProvider>,
      );
    });
    expect(screen.getByTestId('server-discovery')).toBeTruthy();
  });

  it('shows the loading placeholder while a page module loads, and the page as soon as it is in', async () => {
    const loading = pageLoaders.Settings();
    act(() => {
      render(
        <I18nProvider i18n={i18n}>
          <MemoryRouter initialEntries={['/settings']}>
            <SignedInRoutes Layout={StubLayout} />
          </MemoryRouter>
        </I18nProvider>,
      );
    });
    expect(screen.getByRole('status').textContent).toBe('Loading Settings...');
    await act(async () => {
      await loading;
    });
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByText('Your account, appearance and app settings will be here.')).toBeTruthy();
  });
});

describe('route tables', () => {
  it.each([
    // [path, signed in, where it lands, how]
    ['/register', true, '/dashboard', 'REPLACE'],
    ['/inbox', true, '/notifications', 'REPLACE'],
    ['/no/such/page', true, '/dashboard', 'REPLACE'],
    ['/servers/S1/channels/C1/threads/P1', true, '/servers/S1/channels/C1/threads/P1', 'POP'],
    ['/server/S1/channels/C1?jump=1#m5', true, '/servers/S1/channels/C1?jump=1#m5', 'REPLACE'],
    ['/servers/S1/edit', true, '/servers/S1/settings?tab=general', 'REPLACE'],
    ['/servers/S1/members', true, '/servers/S1/settings?tab=members', 'REPLACE'],
    ['/servers/S1/bans', true, '/servers/S1/settings?tab=banned', 'REPLACE'],
    ['/servers/S1/bots', true, '/servers/S1/settings?tab=bots', 'REPLACE'],
    ['/servers/S1/invites', true, '/servers/S1/settings?tab=invites', 'REPLACE'],
    ['/servers/S1/notifications', true, '/servers/S1/settings?tab=notifications', 'REPLACE'],
    ['/settings/appearance', false, '/login', 'REPLACE'],
    ['/no/such/page', false, '/login', 'REPLACE'],
    ['/profile/u1', false, '/profile/u1', 'POP'],
  ])('%s (signed in: %s) lands on %s', async (path, signedIn, expected, type) => {
    const replace = vi.spyOn(locationActions, 'replace').mockImplementation(() => {});
    await visit(path, signedIn);
    expect({ ...seen }).toEqual({ path: expected, type });
    expect(replace).not.toHaveBeenCalledWith(expect.stringContaining('/servers'));
  });

  it('keeps a signed-out "/register" and renders it once the hand-off has happened', async () => {
    const replace = vi.spyOn(locationActions, 'replace').mockImplementation(() => {});
    sessionStorage.setItem(AUTH_HANDOFF_KEY, JSON.stringify({ path: '/register', at: Date.now() }));
    await visit('/register', false);
    expect(seen.path).toBe('/register');
    expect(replace).not.toHaveBeenCalled();
    expect(await screen.findByRole('heading', { name: 'Pick a corner.' })).toBeTruthy();
  });

  it('hands a signed-out sign-in route to a real page load in the web build, with a safe return path only', async () => {
    const replace = vi.spyOn(locationActions, 'replace').mockImplementation(() => {});
    await visit('/login?x=1', false);
    expect(replace).toHaveBeenCalledWith('/login?x=1');
    expect(JSON.parse(sessionStorage.getItem(AUTH_HANDOFF_KEY)!).path).toBe('/login');
    const at = { pathname: '/login', search: '', hash: '#f' };
    expect(handoffAddress({ ...at, state: { returnUrl: '/dm/u1' } })).toBe('/login?return_to=%2Fdm%2Fu1#f');
    expect(handoffAddress({ ...at, state: { returnUrl: '//evil.test/x' } })).toBe('/login#f');
    expect(handoffAddress({ ...at, search: '?return_to=%2Fa', state: { returnUrl: '/b' } })).toBe('/login?return_to=%2Fa#f');
  });

  it('renders discovery for "/servers/discover", not a server page', async () => {
    await visit('/servers/discover', true);
    expect(await screen.findByTestId('server-discovery')).toBeTruthy();
    expect(screen.getByTestId('layout')).toBeTruthy();
  });

  it('sends a signed-out visit of a server to the public preview', async () => {
    const replace = vi.spyOn(locationActions, 'replace').mockImplementation(() => {});
    await visit('/servers/a b/channels/C1', false);
    expect(replace).toHaveBeenCalledWith(expect.stringMatching(/\/server\/a%20b$/));
  });
});
