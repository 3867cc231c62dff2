import { afterEach, describe, expect, it, vi } from 'vitest';
import { routeForDeepLink } from './deepLinkRoute.ts';

describe('deep-link routes', () => {
  it.each([
    ['velmor://channels/S/C/x?n=1', '/servers/S/channels/C'],
    ['velmor://channels/S', '/servers/S'],
    ['velmor://channels/', '/'],
    ['velmor://dm/u1?n=m9#frag', '/dm/u1'],
    ['velmor://dm', '/'],
    ['velmor://invite/AbC', '/invite/AbC'],
    ['velmor://profile/u%202', '/profile/u%202'],
    ['velmor://settings/x', '/'],
  ])('%s routes to %s', (link, route) => {
    expect(routeForDeepLink(link).route).toBe(route);
  });

  it('reads host and path where the engine leaves the host of a custom scheme empty', () => {
    // What Chromium 102 makes of "velmor://dm/u1?n=2".
    const legacy = { href: 'velmor://dm/u1?n=2', host: '', hostname: '', pathname: '//dm/u1' };
    vi.stubGlobal('URL', function () {
      return legacy;
    } as unknown as typeof URL);
    try {
      expect(routeForDeepLink('velmor://dm/u1?n=2').route).toBe('/dm/u1');
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('names an unknown host and throws for a link that does not parse', () => {
    expect(routeForDeepLink('velmor://settings/x').unknownHost).toBe('settings');
    expect(() => routeForDeepLink('not a link')).toThrow();
  });
});

describe('deep-link delivery', { timeout: 20_000 }, () => {
  afterEach(() => {
    delete window.__VELMOR__;
    vi.resetModules();
  });

  it('routes each link once, the first of a list, from the start and from later launches', async () => {
    const handlers = new Map<string, (payload: unknown) => void>();
    window.__VELMOR__ = {
      label: 'main',
      invoke: vi.fn(async (command: string) => (command === 'plugin:deep-link|get_current' ? ['velmor://channels/S/C/x?n=1'] : null)),
      listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
        handlers.set(event, handler);
        return () => handlers.delete(event);
      }),
      emit: vi.fn(),
    };
    vi.resetModules();
    const { renderHook, waitFor } = await import('@testing-library/react');
    const { useDeepLinks } = await import('./useDeepLinks.ts');
    const navigate = vi.fn();
    const { unmount } = renderHook(() => useDeepLinks(navigate));
    await waitFor(() => expect(handlers.has('deep-link://new-url')).toBe(true));
    const deliver = handlers.get('deep-link://new-url')!;
    deliver(['velmor://channels/S/C/x?n=1']);
    deliver(['velmor://channels/S/C?n=2', 'velmor://dm/ignored']);
    deliver(['velmor://elsewhere/x']);
    expect(navigate.mock.calls).toEqual([['/servers/S/channels/C'], ['/servers/S/channels/C'], ['/']]);
    unmount();
    expect(handlers.has('deep-link://new-url')).toBe(false);
  });
});
