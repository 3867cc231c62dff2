import { afterEach, describe, expect, it, vi } from 'vitest';

// No back end here: every request (the user card's profile, the friend and conversation lists) fails as it would offline.
vi.mock('../../core/api/apiFetch.ts', async (original) => ({
  ...(await original<object>()),
  apiFetch: vi.fn(async () => {
    throw new Error('offline');
  }),
}));
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { authState } from '../../core/auth/index.ts';
import * as dataLayer from '../../core/servers/index.ts';
import type { Server } from '../../core/records/index.ts';
import { formatShortAge } from './formatShortAge.ts';
import { Layout } from './Layout.tsx';

activateBaseLocale();

function stubWidth(width: number) {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: width <= Number(/max-width: ([\d.]+)px/.exec(query)?.[1] ?? Infinity),
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
}

async function renderLayout(path: string) {
  render(
    <QueryClientProvider client={new QueryClient()}>
      <I18nProvider i18n={i18n}>
        <MemoryRouter initialEntries={[path]}>
          <Layout>
            <p>page</p>
          </Layout>
        </MemoryRouter>
      </I18nProvider>
    </QueryClientProvider>,
  );
  await act(async () => {});
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  dataLayer.serverStoreState.servers = [];
  authState.user = null;
  authState.isAuthenticated = false;
});

describe('main layout', () => {
  it.each([
    [767, '/dm/u1', false, false],
    [768, '/dm/u1', true, true],
    [1280, '/servers/s1/channels/c1', true, false],
    [500, '/dashboard', true, false],
  ])('at %i px on %s shows the rail: %s, the sidebar: %s', async (width, path, rail, sidebar) => {
    stubWidth(width);
    await renderLayout(path);
    expect(!!screen.queryByTestId('server-rail')).toBe(rail);
    expect(!!screen.queryByTestId('dm-sidebar')).toBe(sidebar);
    if (sidebar) {
      const aside = screen.getByTestId('dm-sidebar');
      expect([aside.dataset.panel, aside.dataset.editRegion]).toEqual(['dmSidebar', 'dmList']);
    }
  });

  it('opens the sidebar as a drawer on a narrow screen and closes it with the scrim', async () => {
    stubWidth(500);
    await renderLayout('/dashboard');
    fireEvent.click(screen.getByRole('button', { name: 'Home' }));
    expect(screen.getByTestId('dm-sidebar')).toBeTruthy();
    fireEvent.click(screen.getByTestId('drawer-scrim'));
    expect(screen.queryByTestId('dm-sidebar')).toBeNull();
    expect(document.documentElement.style.getPropertyValue('--bottom-nav-height')).toBe('0px');
  });

  it.each([
    ['the owner', 'me', 'Delete Server'],
    ['a member', 'someone', 'Leave Server'],
  ])('ends the server menu of %s with %s, without settings when no permission is held', async (_who, ownerId, last) => {
    stubWidth(1280);
    authState.user = { id: 'me', $id: 'me', name: 'Me', username: 'me' } as typeof authState.user;
    authState.isAuthenticated = true;
    dataLayer.serverStoreState.servers = [{ id: 's1', name: 'Alpha', ownerId } as Server];
    await renderLayout('/dashboard');
    fireEvent.contextMenu(screen.getByTestId('rail-server'), { clientX: 30, clientY: 40 });
    const items = screen.getAllByRole('menuitem').map((item) => item.textContent);
    expect(items).toEqual(['Invite People', 'Notification Settings', 'Server Profile', last]);
    expect(screen.getByRole('menu', { name: 'Alpha' })).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByTestId('server-menu')).toBeNull();
  });
});

describe('short ages', () => {
  const now = Date.parse('2026-03-10T12:00:00Z');
  it.each([
    [null, ''],
    [now - 30_000, 'now'],
    [now - 59 * 60_000, '59m'],
    [now - 23 * 3600_000, '23h'],
    [now - 6 * 86400_000, '6d'],
    ['2026-01-05T12:00:00Z', 'Jan 5'],
  ])('%s is "%s"', (time, text) => {
    expect(formatShortAge(time, now)).toBe(text);
  });
});
