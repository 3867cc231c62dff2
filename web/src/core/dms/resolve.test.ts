import { beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ apiFetch: vi.fn<(url: string) => Promise<unknown>>() }));
vi.mock('../api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));

import { friendState } from '../friendStore/index.ts';
import type { DmConversation } from '../records/index.ts';
import { clearDmUsernameCache, resolveDmUserId } from './resolve.ts';

const conversation = (id: string, username: string) => ({ id, otherUserId: id, otherUser: { id, name: username, username } }) as DmConversation;

beforeEach(() => {
  api.apiFetch.mockReset();
  clearDmUsernameCache();
  friendState.conversations = [conversation('u-bea', 'Bea')];
  friendState.friends = [{ id: 'f', userId: 'me', friendId: 'u-cy', otherUserId: 'u-cy', details: { username: 'cy.rus' } }];
});

describe('conversation route resolution', () => {
  it.each([
    ['a partner by username, ignoring case', 'bEA', 'u-bea'],
    ['a partner by id', 'u-bea', 'u-bea'],
    ['a friend by username', 'CY.RUS', 'u-cy'],
    ['a friend by id', 'u-cy', 'u-cy'],
    ['16 hexadecimal digits', '0123456789abcDEF', '0123456789abcDEF'],
    ['a percent-encoded partner', '%62ea', 'u-bea'],
  ])('%s needs no request', async (_, param, id) => {
    expect(await resolveDmUserId(param)).toBe(id);
    expect(api.apiFetch).not.toHaveBeenCalled();
  });

  it('asks for any other username, encoded into the query, and remembers the answer', async () => {
    api.apiFetch.mockResolvedValue({ user: { $id: 'u-dee' } });
    expect(await resolveDmUserId('dee&x=1')).toBe('u-dee');
    expect(api.apiFetch.mock.calls[0][0]).toMatch(/\/get_profile\?username=dee%26x%3D1$/);
    expect(await resolveDmUserId('DEE&X=1')).toBe('u-dee');
    expect(api.apiFetch).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['an answer without an id', () => api.apiFetch.mockResolvedValue({ user: {} })],
    ['a failed request', () => api.apiFetch.mockRejectedValue(new Error('down'))],
  ])('falls back to the parameter after %s', async (_, arrange) => {
    arrange();
    expect(await resolveDmUserId('%E0%A4%A')).toBe('%E0%A4%A');
    expect(await resolveDmUserId('ghost')).toBe('ghost');
  });
});
