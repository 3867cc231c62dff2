// Reactions of the message rows: the pills' view records, the batched loader
// that fetches the reactions of the messages on screen in one request, and
// the reaction request itself (the back end toggles; the realtime reaction
// events bring the result).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { t } from '@lingui/core/macro';
import { apiFetch, API_ENDPOINTS } from '../../core/api/index.ts';
import type { User } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';
import { isObject, readReactions, type Message, type ReactionMap } from '../../core/records/index.ts';
import { showError } from '../../shell/ui/index.ts';

const log = logger('reactions');

export const REACTION_STALE_MS = 300_000;
export const REACTION_BATCH_DELAY_MS = 100;
export const REACTION_SWEEP_MS = 30_000;
export const REACTION_TIMES_KEPT = 400;

export interface ReactionView {
  type: string;
  count: number;
  users: string[];
  userNames: string[];
  hasReacted: boolean;
}

const CUSTOM_KEY = /^<a?:([A-Za-z0-9_]{1,32}):([A-Za-z0-9]{1,64})>$/;

/** A custom emoji reaction key's parts; null for a standard emoji. */
export function customReaction(key: string): { name: string; id: string; animated: boolean } | null {
  const match = CUSTOM_KEY.exec(key);
  return match ? { name: match[1], id: match[2], animated: key.startsWith('<a:') } : null;
}

/** The key as texts show it: a custom emoji by its name between colons. */
export function reactionLabel(key: string): string {
  const custom = customReaction(key);
  return custom ? `:${custom.name}:` : key;
}

/**
 * The pills of a message: its own reactions (object or JSON text), else the
 * batch-loaded map; names the message's entries lack come from the batch map.
 */
export function reactionViews(message: Pick<Message, 'reactions'>, batchMap: ReactionMap | undefined, userId: string | null | undefined): ReactionView[] {
  const own = readReactions(message.reactions);
  const map = Object.keys(own).length > 0 ? own : (batchMap ?? {});
  const knownNames = new Map<string, string>();
  for (const users of Object.values(batchMap ?? {})) {
    for (const user of users) {
      const name = user.displayName ?? user.userName;
      if (name && name !== 'Unknown') knownNames.set(user.userId, name);
    }
  }
  const views: ReactionView[] = [];
  for (const [type, users] of Object.entries(map)) {
    if (users.length === 0) continue;
    views.push({
      type,
      count: users.length,
      users: users.map((user) => user.userId),
      userNames: users.map((user) => {
        if (userId && user.userId === userId) return t`You`;
        const own = [user.displayName, user.userName].find((name) => name && name !== 'Unknown');
        return own ?? knownNames.get(user.userId) ?? t`User`;
      }),
      hasReacted: Boolean(userId) && users.some((user) => user.userId === userId),
    });
  }
  return views;
}

// --- the reaction request ---------------------------------------------------------------

/**
 * Adds or takes back the user's reaction (the back end toggles). Failures end
 * in an error dialog; nothing throws.
 */
export async function sendReaction(messageId: string, reaction: string, isRemoval: boolean, user: User | null, dmUserId?: string | null): Promise<boolean> {
  const body: Record<string, unknown> = {
    messageId,
    reactionType: reaction,
    userName: user?.name || user?.username || 'User',
  };
  if (dmUserId) body.receiverId = dmUserId;
  try {
    await apiFetch(API_ENDPOINTS.MESSAGE_REACT, { method: 'POST', body });
    return true;
  } catch (error) {
    log.warn(`Reaction on ${messageId} failed:`, error);
    const action = isRemoval ? t`remove` : t`add`;
    void showError(t`Reaction failed`, t`Couldn't ${action} reaction. Try again.`);
    return false;
  }
}

// --- batched loading -------------------------------------------------------------------

export interface BatchReactions {
  reactions: Record<string, ReactionMap>;
  reactionTimestamps: Record<string, number>;
  isLoading: boolean;
  lastError: string | null;
  requestReactions: (messageId: string) => void;
  requestMultipleReactions: (messageIds: readonly string[]) => void;
  getMessageReactions: (messageId: string) => ReactionMap;
  hasReactions: (messageId: string) => boolean;
  clearReactions: () => void;
  isStale: (messageId: string) => boolean;
}

const EMPTY_MAP: ReactionMap = Object.freeze({}) as ReactionMap;

/**
 * Collects reaction requests for 100 ms and sends them as one request;
 * reloads what went stale every 30 s while the page is shown.
 */
export function useBatchReactions(): BatchReactions {
  const [reactions, setReactions] = useState<Record<string, ReactionMap>>({});
  const [isLoading, setLoading] = useState(false);
  const [lastError, setLastError] = useState<string | null>(null);
  const times = useRef(new Map<string, number>());
  const pending = useRef(new Set<string>());
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const generation = useRef(0);
  const [timestamps, setTimestamps] = useState<Record<string, number>>({});

  const isStale = useCallback((id: string) => {
    const time = times.current.get(id);
    return time === undefined || Date.now() - time > REACTION_STALE_MS;
  }, []);

  const flush = useCallback(async () => {
    timer.current = null;
    const ids = [...pending.current];
    pending.current.clear();
    if (ids.length === 0) return;
    const now = Date.now();
    for (const id of ids) {
      times.current.delete(id);
      times.current.set(id, now);
    }
    while (times.current.size > REACTION_TIMES_KEPT) times.current.delete(times.current.keys().next().value!);
    setTimestamps(Object.fromEntries(times.current));
    const started = generation.current;
    setLoading(true);
    try {
      const answer = await apiFetch<unknown>(API_ENDPOINTS.BATCH_REACTIONS, { method: 'POST', body: { messageIds: ids } });
      if (started !== generation.current) return;
      if (!isObject(answer) || answer.success !== true) {
        const message = isObject(answer) && typeof answer.message === 'string' && answer.message ? answer.message : 'API returned error';
        throw new Error(message);
      }
      const loaded = isObject(answer.reactions) ? answer.reactions : {};
      setReactions((previous) => {
        const next = { ...previous };
        for (const [id, map] of Object.entries(loaded)) next[id] = readReactions(map);
        return next;
      });
      setLastError(null);
    } catch (error) {
      if (started !== generation.current) return;
      const message = error instanceof Error ? error.message : String(error);
      log.warn('Loading reactions failed:', message);
      setLastError(message);
    } finally {
      if (started === generation.current) setLoading(false);
    }
  }, []);

  const requestMultipleReactions = useCallback(
    (ids: readonly string[]) => {
      let added = false;
      for (const id of ids) {
        if (!id || id.startsWith('temp_') || !isStale(id) || pending.current.has(id)) continue;
        pending.current.add(id);
        added = true;
      }
      if (!added) return;
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => void flush(), REACTION_BATCH_DELAY_MS);
    },
    [flush, isStale],
  );
  const requestReactions = useCallback((id: string) => requestMultipleReactions([id]), [requestMultipleReactions]);

  const clearReactions = useCallback(() => {
    generation.current += 1;
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    pending.current.clear();
    times.current.clear();
    setReactions({});
    setTimestamps({});
    setLoading(false);
    setLastError(null);
  }, []);

  useEffect(() => {
    const sweep = setInterval(() => {
      if (typeof document !== 'undefined' && document.visibilityState === 'hidden') return;
      const stale = [...times.current.entries()].filter(([, time]) => Date.now() - time > REACTION_STALE_MS).map(([id]) => id);
      if (stale.length > 0) requestMultipleReactions(stale);
    }, REACTION_SWEEP_MS);
    return () => {
      clearInterval(sweep);
      if (timer.current) clearTimeout(timer.current);
    };
  }, [requestMultipleReactions]);

  const getMessageReactions = useCallback((id: string) => reactions[id] ?? EMPTY_MAP, [reactions]);
  const hasReactions = useCallback((id: string) => Object.keys(reactions[id] ?? {}).length > 0, [reactions]);

  return useMemo(
    () => ({
      reactions,
      reactionTimestamps: timestamps,
      isLoading,
      lastError,
      requestReactions,
      requestMultipleReactions,
      getMessageReactions,
      hasReactions,
      clearReactions,
      isStale,
    }),
    [reactions, timestamps, isLoading, lastError, requestReactions, requestMultipleReactions, getMessageReactions, hasReactions, clearReactions, isStale],
  );
}
