import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBroadcastHub, installFetch, json, makeToken } from '../testing/fakes.ts';

async function load() {
  vi.resetModules();
  // The session hands its token source to the REST client when it loads.
  const [ban, { authState }] = await Promise.all([import('./banStatus.ts'), import('../auth/authState.ts'), import('../auth/session.ts')]);
  authState.jwt = makeToken();
  return ban;
}

const ids = (count: number, prefix = 'u') => Array.from({ length: count }, (_, index) => `${prefix}${index}`);
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  installBroadcastHub();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('platform ban registry', () => {
  it('asks in batches of 200, never twice for ids in flight, and records the answers', async () => {
    const ban = await load();
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const requests = installFetch(async (request) => {
      await held;
      const { userIds } = request.body as { userIds: string[] };
      return json(userIds.includes('u0') ? { banned: ['u0', 'stranger'] } : {});
    });

    ban.requestBanStatus(['', ...ids(450)]);
    ban.requestBanStatus(ids(450));
    await flush();
    expect(requests.map((request) => (request.body as { userIds: string[] }).userIds.length)).toEqual([200, 200, 50]);

    release();
    await vi.waitFor(() => expect(ban.isPlatformBanned('u0')).toBe(true));
    expect(ban.isPlatformBanned('u1')).toBe(false);
    expect(ban.isPlatformBanned('u449')).toBe(false);
    expect(ban.isPlatformBanned('stranger')).toBe(false);
    ban.requestBanStatus(ids(450));
    expect(requests).toHaveLength(3);
  });

  it('leaves ids unknown after a failed lookup, so they are asked again', async () => {
    const ban = await load();
    let fail = true;
    const requests = installFetch(() => (fail ? json({ message: 'down' }, 503) : json({ banned: ['u1'] })));
    ban.requestBanStatus(['u1']);
    await flush();
    expect(ban.isPlatformBanned('u1')).toBe(false);
    fail = false;
    ban.requestBanStatus(['u1']);
    await vi.waitFor(() => expect(ban.isPlatformBanned('u1')).toBe(true));
    expect(requests).toHaveLength(2);
  });

  it('re-renders the views only when a value changes', async () => {
    const ban = await load();
    let renders = 0;
    function Probe({ id }: { id: string }) {
      renders += 1;
      return <span>{ban.useIsPlatformBanned(id) ? 'banned' : 'fine'}</span>;
    }
    render(<Probe id="u5" />);
    expect(screen.getByText('fine')).toBeTruthy();
    const before = renders;
    act(() => ban.setBanStatus('u5', true));
    expect(screen.getByText('banned')).toBeTruthy();
    const after = renders;
    expect(after).toBeGreaterThan(before);
    act(() => ban.setBanStatus('u5', true));
    expect(renders).toBe(after);
    expect(ban.isPlatformBanned('')).toBe(false);
  });
});
