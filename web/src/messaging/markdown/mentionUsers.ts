// Names of users mentioned by id in message text: from the message's own
// mention list, from the session's user cache, else fetched once per user
// for the page's life (every pill of that user shares the request).
import { useEffect, useSyncExternalStore } from 'react';
import { authState, getUserById } from '../../core/auth/index.ts';

export interface MentionUser {
  /** The name to show after "@"; null while it is being fetched. */
  name: string | null;
  /** True once the user is known (the pill is clickable then). */
  resolved: boolean;
}

export interface MentionEntry {
  id?: unknown;
  username?: unknown;
  name?: unknown;
}

const fetched = new Map<string, MentionUser>();
const requested = new Set<string>();
const listeners = new Set<() => void>();
let version = 0;

function notify(): void {
  version += 1;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

export const BROADCAST_MENTIONS: ReadonlySet<string> = new Set(['everyone', 'here']);

/** A name known without a request, or null. */
export function knownMentionName(userId: string, mentions?: readonly unknown[] | null): string | null {
  if (BROADCAST_MENTIONS.has(userId)) return userId;
  for (const entry of mentions ?? []) {
    const mention = entry as MentionEntry | null;
    if (mention && mention.id === userId) {
      const name = text(mention.username) ?? text(mention.name);
      if (name && name !== userId) return name;
    }
  }
  const cached = authState.userCache.get(userId);
  const name = text(cached?.username) ?? text(cached?.name);
  return name && name !== userId ? name : null;
}

function request(userId: string): void {
  if (requested.has(userId)) return;
  requested.add(userId);
  getUserById(userId)
    .then((user) => {
      fetched.set(userId, { name: text(user.username) ?? text(user.name), resolved: true });
    })
    .catch(() => {
      fetched.set(userId, { name: null, resolved: false });
    })
    .finally(notify);
}

/** What a mention pill of a user shows; starts the one fetch of an unknown user. */
export function useMentionUser(userId: string, mentions?: readonly unknown[] | null): MentionUser & { pending: boolean } {
  useSyncExternalStore(subscribe, () => version);
  const known = knownMentionName(userId, mentions);
  const entry = known ? undefined : fetched.get(userId);
  useEffect(() => {
    if (!known && !entry) request(userId);
  }, [userId, known, entry]);
  if (known) return { name: known, resolved: true, pending: false };
  if (entry) return { ...entry, pending: false };
  return { name: null, resolved: false, pending: true };
}

/** Forgets fetched users (tests). */
export function resetMentionUsers(): void {
  fetched.clear();
  requested.clear();
  notify();
}
