import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultTrustedBackendDomains } from '../../../tools/trustedBackendDomains.ts';
import { createBackendSelection, type BackendSelectionConfig } from './apiConfig.ts';

const A = 'https://api.velmor.app';
const B = 'https://eu.velmor.app';

interface FakeBackend {
  latency: number;
  status?: string;
  advertise?: { backendUrl?: string; alternateBackendUrls?: string[] };
}

/** A selection over fake back ends that answer after their latency (fake timers). */
function setup(backends: Record<string, FakeBackend>, overrides: Partial<BackendSelectionConfig> = {}) {
  const probed: string[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    if (init?.mode === 'no-cors') {
      probed.push(url);
      if (url.endsWith('/answers')) return new Response(null, { status: 200 });
      throw new TypeError('Failed to fetch');
    }
    const base = url.replace(/\/api\/status$/, '');
    probed.push(base);
    const backend = backends[base];
    if (!backend) throw new TypeError('Failed to fetch');
    await new Promise((resolve) => setTimeout(resolve, backend.latency));
    return Response.json({ status: backend.status ?? 'ok', checks: { db: 'ok' }, ...backend.advertise });
  });
  const selection = createBackendSelection({
    primary: A,
    alternates: [B],
    pinned: false,
    trustedDomains: ['velmor.app'],
    connectivityCheckUrls: ['http://127.0.0.1:1/unreachable', 'http://127.0.0.1:2/unreachable'],
    storage: () => localStorage,
    fetch: fetch as typeof globalThis.fetch,
    now: () => Date.now(),
    isOnline: () => true,
    ...overrides,
  });
  const check = async () => {
    const result = selection.checkBackendReachability();
    await vi.runAllTimersAsync();
    return result;
  };
  return { selection, check, probed };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('mirror trust', () => {
  it.each([
    ['https://api.velmor.app', true],
    ['https://deep.eu.velmor.app/', true],
    ['https://VELMOR.APP', true],
    ['http://api.velmor.app', false],
    ['https://velmor.app.evil.test', false],
    ['https://evilvelmor.app', false],
    ['https://other.co.uk', false],
    ['https://mirror.co.uk', false],
    ['wss://api.velmor.app', false],
    ['not a url', false],
  ])('%s → %s', (url, trusted) => {
    const { selection } = setup({}, { trustedDomains: ['velmor.app', 'velmor.co.uk'] });
    expect(selection.isTrustedBackendUrl(url)).toBe(trusted);
  });

  it('defaults to the configured back ends\u2019 registrable domains, never a public suffix', () => {
    expect(
      defaultTrustedBackendDomains([
        'https://api.velmor.app',
        'https://velmor.co.uk',
        'https://eu.api.velmor.co.uk',
        'https://velmor.github.io',
        'http://127.0.0.1:8787',
        'http://localhost:3000',
      ]),
    ).toEqual(['velmor.app', 'velmor.co.uk', 'velmor.github.io', '127.0.0.1', 'localhost']);
  });
});

describe('back-end selection', () => {
  it.each([
    ['another mirror 70 ms faster: keep the current one', { [A]: { latency: 120 }, [B]: { latency: 50 } }, A],
    ['another mirror 80 ms faster: store it', { [A]: { latency: 120 }, [B]: { latency: 40 } }, B],
    ['current one degraded: the healthy one, even slower', { [A]: { latency: 10, status: 'degraded' }, [B]: { latency: 300 } }, B],
    [
      'every one degraded: the fastest',
      { [A]: { latency: 200, status: 'degraded' }, [B]: { latency: 20, status: 'degraded' } },
      B,
    ],
  ])('%s', async (_case, backends: Record<string, FakeBackend>, best) => {
    const { check } = setup(backends);
    const state = await check();
    expect(state.activeBackend).toBe(best);
    expect(state.state).toBe(backends[best].status === 'degraded' ? 'degraded' : 'ok');
    expect(localStorage.getItem('velmor-active-backend')).toBe(best);
  });

  it('uses the stored choice at the next load, and offers a reload while it differs', async () => {
    const first = setup({ [A]: { latency: 120 }, [B]: { latency: 10 } });
    await first.check();
    expect(first.selection.API_BACKEND).toBe(A);
    expect(first.selection.needsReloadForBackendSwitch()).toBe(true);
    const next = setup({});
    expect(next.selection.API_BACKEND).toBe(B);
    expect(next.selection.needsReloadForBackendSwitch()).toBe(false);
  });

  it('learns advertised mirrors only over https under a trusted domain, and probes them at once', async () => {
    const C = 'https://c.velmor.app';
    const { check, probed } = setup({
      [A]: {
        latency: 100,
        advertise: { backendUrl: `${C}/`, alternateBackendUrls: ['http://d.velmor.app', 'https://velmor.app.evil.test', A] },
      },
      [C]: { latency: 5 },
    });
    const state = await check();
    expect(JSON.parse(localStorage.getItem('velmor-discovered-backends')!)).toEqual([C]);
    expect(probed).toEqual([A, B, C]);
    expect(state.activeBackend).toBe(C);
  });

  it('with the pin on, ignores stored choices, discovers nothing, and stores the primary', async () => {
    localStorage.setItem('velmor-active-backend', B);
    const { selection, check, probed } = setup(
      { [A]: { latency: 50, advertise: { backendUrl: 'https://c.velmor.app' } }, [B]: { latency: 1 } },
      { pinned: true },
    );
    expect(selection.API_BACKEND).toBe(A);
    expect(selection.API_BACKEND_CANDIDATES).toEqual([A]);
    await check();
    expect(probed).toEqual([A]);
    expect(localStorage.getItem('velmor-discovered-backends')).toBeNull();
    expect(localStorage.getItem('velmor-active-backend')).toBe(A);
  });

  it.each([
    ['offline without asking anything', false, ['http://127.0.0.1:1/unreachable'], 'offline', [A, B]],
    ['unreachable when the internet answers', true, ['http://127.0.0.1:1/unreachable', 'http://127.0.0.1:2/answers'], 'backend-unreachable', null],
    ['offline when nothing answers', true, ['http://127.0.0.1:1/unreachable'], 'offline', null],
  ])('no back end answering: %s', async (_case, online, urls, expected, probedExactly) => {
    const { check, probed } = setup({}, { isOnline: () => online, connectivityCheckUrls: urls });
    const state = await check();
    expect(state).toMatchObject({ state: expected, activeBackend: null });
    expect(state.checkedAt).toBeGreaterThan(0);
    if (probedExactly) expect(probed).toEqual(probedExactly);
  });
});
