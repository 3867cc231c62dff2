import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';

const api = vi.hoisted(() => ({ apiFetch: vi.fn<(url: string) => Promise<unknown>>() }));
vi.mock('../../core/api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));

import { useDMSearch } from './useDMSearch.ts';

const answer = { users: [{ id: 'u1', name: 'Bea', username: 'bea' }] };

beforeEach(() => {
  vi.useFakeTimers();
  api.apiFetch.mockReset();
});
afterEach(() => vi.useRealTimers());

async function settle(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe('useDMSearch', () => {
  it('sends one request for a burst of typing, with the trimmed text and the limit', async () => {
    api.apiFetch.mockResolvedValue(answer);
    const { result } = renderHook(() => useDMSearch());
    for (const text of ['b', 'be', 'bea', 'bea ', 'bea b']) {
      act(() => result.current.search(text));
      await settle(50);
    }
    await settle(300);
    expect(api.apiFetch).toHaveBeenCalledTimes(1);
    expect(api.apiFetch.mock.calls[0][0]).toMatch(/\/api\/search\/global\?q=bea\+b&limit=10$/);
    expect(result.current.results).toEqual({ users: answer.users, conversations: [] });
    expect(result.current.hasResults).toBe(true);
    expect(result.current.isSearching).toBe(false);
  });

  it('drops an answer that arrives after the field was cleared', async () => {
    let finish: (value: unknown) => void = () => {};
    api.apiFetch.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    const { result } = renderHook(() => useDMSearch());
    act(() => result.current.search('bea'));
    await settle(300);
    expect(api.apiFetch).toHaveBeenCalledTimes(1);
    act(() => result.current.clearSearch());
    await act(async () => finish(answer));
    expect(result.current.results).toEqual({ users: [], conversations: [] });
    expect(result.current.query).toBe('');
    expect(result.current.isSearching).toBe(false);
  });

  it('sends nothing for blank text', async () => {
    const { result } = renderHook(() => useDMSearch());
    act(() => result.current.search('   '));
    await settle(1000);
    expect(api.apiFetch).not.toHaveBeenCalled();
    expect(result.current.hasResults).toBe(false);
    expect(result.current.isSearching).toBe(false);
  });

  it('shows no results and the failure until the next search', async () => {
    api.apiFetch.mockRejectedValueOnce(new Error('search is down')).mockResolvedValueOnce(answer);
    const { result } = renderHook(() => useDMSearch());
    act(() => result.current.search('bea'));
    await settle(300);
    expect(result.current.error).toBe('search is down');
    expect(result.current.hasResults).toBe(false);
    act(() => result.current.search('bean'));
    await settle(300);
    expect(result.current.error).toBeNull();
    expect(result.current.hasResults).toBe(true);
  });
});
