import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EventRouter } from './eventRouter.ts';

const forced = { reasons: [] as string[] };

let errors: { mock: { calls: unknown[][] } };
beforeEach(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  forced.reasons = [];
  localStorage.clear();
  sessionStorage.clear();
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const loggedLines = () => errors.mock.calls.map((call) => call.slice(1).filter((part) => typeof part === 'string').join(' '));

describe('event router', () => {
  it('runs every processor in order with the shared context; a throwing one is logged and skipped', async () => {
    const router = new EventRouter();
    const ran: string[] = [];
    router.setContext({ userId: 'u1' });
    router.register('MESSAGE_CREATE', (payload, context) => ran.push(`first ${(payload as { id: string }).id} ${context.userId}`));
    router.register('MESSAGE_CREATE', () => {
      throw new Error('broken');
    });
    router.register('MESSAGE_CREATE', async () => {
      ran.push('third');
      throw new Error('rejected');
    });
    router.register('MESSAGE_CREATE', () => ran.push('fourth'));
    router.setContext({ userId: 'u2' });

    router.dispatch('MESSAGE_CREATE', { id: 'm1' });
    router.dispatch('NOBODY_LISTENS', {});
    await flush();

    expect(ran).toEqual(['first m1 u2', 'third', 'fourth']);
    expect(loggedLines()).toEqual(["Processor 'MESSAGE_CREATE' threw:", "Async processor 'MESSAGE_CREATE' rejected:"]);
    router.clear();
    router.dispatch('MESSAGE_CREATE', { id: 'm2' });
    expect(ran).toHaveLength(3);
  });
});

/** Fresh copies of the realtime modules and the session store, signed in as u1. */
async function load() {
  vi.resetModules();
  // The real sign-out, with its reason noted.
  vi.doMock('../auth/session.ts', async () => {
    const actual = await vi.importActual<typeof import('../auth/session.ts')>('../auth/session.ts');
    return {
      ...actual,
      forceLocalLogout: (reason: string) => {
        forced.reasons.push(reason);
        actual.forceLocalLogout(reason);
      },
    };
  });
  const [start, { eventRouter }, { authState }, { appUpdateNotice }, { socketService }, { useSocket }] = await Promise.all([
    import('./initializeRealtime.ts'),
    import('./eventRouter.ts'),
    import('../auth/authState.ts'),
    import('./appUpdateProc.ts'),
    import('./socketService.ts'),
    import('./useSocket.ts'),
  ]);
  localStorage.setItem('velmor_refresh_token', 'rt-1');
  Object.assign(authState, { user: { id: 'u1', $id: 'u1' }, isAuthenticated: true, isLoading: false, jwt: 'a.b.c' });
  return { ...start, eventRouter, authState, appUpdateNotice, socketService, useSocket };
}

describe('realtime start-up', () => {
  afterEach(() => vi.restoreAllMocks());

  it('registers once; a second start only refreshes the context, which follows the signed-in user', async () => {
    const { initializeRealtime, eventRouter, authState, PROCESSOR_GROUPS } = await load();
    const first = {} as never;
    const second = {} as never;
    expect(PROCESSOR_GROUPS.map(([name]) => name)).toEqual(['appUpdateProc', 'forceLogout']);
    initializeRealtime(first);
    expect(eventRouter.getContext()).toEqual({ userId: 'u1', queryClient: first });

    const register = vi.spyOn(eventRouter, 'register');
    expect(initializeRealtime(second)).toBe(eventRouter);
    expect(register).not.toHaveBeenCalled();
    expect(eventRouter.getContext().queryClient).toBe(second);

    authState.user = null;
    await flush();
    expect(eventRouter.getContext().userId).toBe('');
  });

  it.each([
    ['without a reason', undefined, 'server: account_banned', false],
    ['for an under-age account', { reason: 'account_underage' }, 'server: account_underage', true],
  ])('FORCE_LOGOUT %s signs out', async (_case, payload, reason, underageNotice) => {
    const { initializeRealtime, eventRouter, authState } = await load();
    initializeRealtime(null);
    eventRouter.dispatch('FORCE_LOGOUT', payload);
    expect(forced.reasons).toEqual([reason]);
    expect(authState).toMatchObject({ isAuthenticated: false, user: null, jwt: null });
    expect(localStorage.getItem('velmor_refresh_token')).toBeNull();
    expect(sessionStorage.getItem('velmor:underage-signout') === '1').toBe(underageNotice);
  });

  it('shows and clears update notices meant for this kind of client (the web build here)', async () => {
    const { initializeRealtime, eventRouter, appUpdateNotice } = await load();
    initializeRealtime(null);
    eventRouter.dispatch('app:update_started', { platform: 'desktop', message: 'not for us' });
    expect(appUpdateNotice.phase).toBe('none');
    eventRouter.dispatch('app:update_started', { message: 'Rolling out 1.8' });
    expect(appUpdateNotice).toMatchObject({ phase: 'started', message: 'Rolling out 1.8' });
    eventRouter.dispatch('app:update_completed', { platform: 'web', notes: 'Faster', latestVersion: '1.8.0', minVersion: '1.7.0' });
    expect(appUpdateNotice).toMatchObject({ phase: 'completed', message: null, notes: 'Faster', latestVersion: '1.8.0' });
    eventRouter.dispatch('app:update_stopped', { platform: 'desktop' });
    expect(appUpdateNotice.phase).toBe('completed');
    eventRouter.dispatch('app:update_stopped', {});
    expect(appUpdateNotice.phase).toBe('none');
  });

  it('useSocket connects once while signed in and disconnects at sign-out', async () => {
    const { socketService, useSocket, authState } = await load();
    const connect = vi.spyOn(socketService, 'connect').mockReturnValue(true);
    const disconnect = vi.spyOn(socketService, 'disconnect').mockImplementation(() => {});
    const { result, rerender } = renderHook(() => useSocket());
    rerender();
    expect(connect.mock.calls).toEqual([['u1']]);
    expect(result.current.isConnected).toBe(false);
    await act(async () => {
      authState.isAuthenticated = false;
      authState.user = null;
    });
    expect(disconnect).toHaveBeenCalledTimes(1);
  });
});
