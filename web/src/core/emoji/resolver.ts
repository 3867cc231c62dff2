// Resolves custom emoji ids met in messages that no loaded list knows: ids
// are gathered and asked for in batches of at most 100, failures back off
// (2 s, 5 s, 15 s, then 60 s), an id the back end leaves out is remembered as
// unknown, and a 404 turns the resolver off until the client reloads.
import { proxy, useSnapshot } from 'valtio';
import { useEffect } from 'react';
import { apiFetch, API_ENDPOINTS, ApiError } from '../api/index.ts';

export interface ResolvedEmoji {
  id: string;
  name: string;
  url: string;
  animated: boolean;
}

export const RESOLVE_BATCH = 100;
export const RESOLVE_MIN_DELAY_MS = 16;
export const RESOLVE_BACKOFF_MS = [2000, 5000, 15000, 60000] as const;

export interface ResolverState {
  /** id → the record, or null when the back end does not know it. */
  resolved: Record<string, ResolvedEmoji | null>;
  /** Rises after each failed batch; waiting users ask again. */
  retries: number;
}

export type ResolveFetch = (ids: string[]) => Promise<unknown>;

export interface EmojiResolver {
  state: ResolverState;
  request(id: string): void;
  prime(records: readonly { id?: unknown; name?: unknown; url?: unknown; animated?: unknown }[]): void;
  forget(id: string): void;
}

function record(value: unknown): ResolvedEmoji | null {
  if (typeof value !== 'object' || value === null) return null;
  const { id, name, url, animated } = value as Record<string, unknown>;
  if (typeof id !== 'string' || !id || typeof url !== 'string' || !url) return null;
  return { id, name: typeof name === 'string' ? name : '', url, animated: animated === true };
}

export function createEmojiResolver(fetchBatch: ResolveFetch, now: () => number = Date.now): EmojiResolver {
  const state = proxy<ResolverState>({ resolved: {}, retries: 0 });
  const pending = new Set<string>();
  const inFlight = new Set<string>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let enabled = true;
  let notBefore = 0;
  let failures = 0;

  const schedule = () => {
    if (timer !== null) return;
    timer = setTimeout(flush, Math.max(RESOLVE_MIN_DELAY_MS, notBefore - now()));
  };

  function flush(): void {
    timer = null;
    if (!enabled) {
      pending.clear();
      return;
    }
    if (pending.size === 0) return;
    if (now() < notBefore) {
      schedule();
      return;
    }
    const batch = [...pending].slice(0, RESOLVE_BATCH);
    for (const id of batch) {
      pending.delete(id);
      inFlight.add(id);
    }
    let failed = false;
    fetchBatch(batch)
      .then((answer) => {
        for (const id of batch) state.resolved[id] = null;
        for (const value of Array.isArray(answer) ? answer : []) {
          const found = record(value);
          if (found) state.resolved[found.id] = found;
        }
        failures = 0;
        notBefore = 0;
      })
      .catch((error: unknown) => {
        failed = true;
        if (error instanceof ApiError && error.status === 404) {
          enabled = false;
          pending.clear();
          return;
        }
        notBefore = now() + RESOLVE_BACKOFF_MS[Math.min(failures, RESOLVE_BACKOFF_MS.length - 1)];
        failures += 1;
      })
      .finally(() => {
        for (const id of batch) inFlight.delete(id);
        if (pending.size > 0) schedule();
        if (failed) state.retries += 1;
      });
  }

  return {
    state,
    request(id) {
      if (!enabled || !id || id in state.resolved || pending.has(id) || inFlight.has(id)) return;
      pending.add(id);
      schedule();
    },
    prime(records) {
      for (const value of records) {
        if (typeof value.id !== 'string' || !value.id) continue;
        const found = record(value);
        if (found) state.resolved[found.id] = found;
        pending.delete(value.id);
      }
    },
    forget(id) {
      delete state.resolved[id];
      pending.delete(id);
    },
  };
}

export const emojiResolution = createEmojiResolver((ids) =>
  apiFetch(`${API_ENDPOINTS.EMOJI_RESOLVE}?ids=${ids.map(encodeURIComponent).join(',')}`, { auth: 'optional' }),
);

export function primeResolvedEmojis(records: Parameters<EmojiResolver['prime']>[0]): void {
  emojiResolution.prime(records);
}

export function forgetResolvedEmoji(id: string): void {
  emojiResolution.forget(id);
}

/** The resolved record of a custom emoji id, asking the back end while it is unknown. */
export function useResolvedEmoji(id: string | null | undefined): ResolvedEmoji | null {
  const snap = useSnapshot(emojiResolution.state);
  const known = id ? snap.resolved[id] : undefined;
  const retries = snap.retries;
  useEffect(() => {
    if (id && known === undefined) emojiResolution.request(id);
  }, [id, known, retries]);
  return (known as ResolvedEmoji | null | undefined) ?? null;
}
