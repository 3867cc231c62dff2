import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ReactNode } from 'react';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { installFetch, json, signInAs } from '../testing/fakes.ts';
import { handleFriendAdd } from './processor.ts';
import { useConversationListQuery, useFriendListQuery } from './queries.ts';
import { friendState, resetFriendState } from '../friendStore/index.ts';

let queryClient: QueryClient;
const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;

beforeEach(async () => {
  activateBaseLocale();
  resetFriendState();
  queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  await signInAs('me');
});
afterEach(() => {
  cleanup();
  queryClient.clear();
});

describe('relationship queries', () => {
  it('read the friends only while asked for, and again after a friend event of another client', async () => {
    let friends = [{ id: 'f1', userId: 'me', friendId: 'u2', status: 'friends', profile: { name: 'Two' } }];
    const requests = installFetch((request) =>
      request.url.includes('/friends/list') ? json({ success: true, friends, total: friends.length }) : json({ success: false }, 404),
    );
    const { rerender } = renderHook(({ enabled }) => useFriendListQuery(enabled), { wrapper, initialProps: { enabled: false } });
    await act(async () => {});
    expect(requests).toHaveLength(0);

    rerender({ enabled: true });
    await waitFor(() => expect(friendState.friends.map((friend) => friend.friendId)).toEqual(['u2']));

    friends = [...friends, { id: 'f2', userId: 'me', friendId: 'u3', status: 'friends', profile: { name: 'Three' } }];
    act(() => handleFriendAdd({ id: 'f2', userId: 'u3', friendId: 'me', status: 'friends', nonce: 'elsewhere' }, { userId: 'me', queryClient }));
    await waitFor(() => expect(requests.filter((request) => request.url.includes('/friends/list'))).toHaveLength(2));
    expect(friendState.friends.map((friend) => friend.friendId)).toEqual(['u2', 'u3']);
  });

  it('fail with the answer\'s error when the back end refuses', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installFetch(() => json({ success: false, message: 'Nope' }, 500));
    const { result } = renderHook(() => useConversationListQuery(true), { wrapper });
    await waitFor(() => expect(result.current.isError).toBe(true));
    expect(result.current.error?.message).toBe('Nope');
    expect(friendState.conversations).toEqual([]);
  });
});
