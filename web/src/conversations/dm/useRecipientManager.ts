// The other user of the open conversation: their profile (else the cached
// user record), their presence seeded into the presence store, and the
// conversation's buffer opened and acknowledged once its first page is in.
import { t } from '@lingui/core/macro';
import { useEffect, useState } from 'react';
import { authState, getUserById } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';
import { markViewing, messageState, setActiveChannel } from '../../core/messages/index.ts';
import { seedPresence } from '../../core/people/index.ts';
import { requestUserProfile } from '../../core/profiles/index.ts';
import { setBanStatus } from '../../core/users/index.ts';
import { updateReadStatus } from '../../core/messages/index.ts';

const log = logger('useRecipientManager');

const BUFFER_WAIT_MS = 10_000;
const BUFFER_CHECK_MS = 100;

export interface Recipient {
  id: string;
  name: string;
  username?: string;
  avatarUrl?: string | null;
  status: string;
  statusType?: string;
  isOnline?: boolean;
  statusText?: string | null;
  statusEmoji?: string | null;
  isBanned?: boolean;
  isBot?: boolean;
  bio?: string;
  bannerUrl?: string | null;
  primaryColor?: string | null;
  secondaryColor?: string | null;
  createdAt?: string;
  lastSeen?: string | null;
  [field: string]: unknown;
}

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);

/** A profile answer (or user record) as the view's recipient. */
export function toRecipient(record: Json, userId: string): Recipient {
  const statusType = text(record.statusType);
  return {
    ...record,
    id: text(record.id) ?? text(record.$id) ?? userId,
    name: text(record.name) ?? t`Unknown User`,
    username: text(record.username),
    avatarUrl: text(record.avatarUrl) ?? null,
    status: statusType ?? (record.isOnline === true ? 'online' : 'offline'),
  };
}

/** The recipient's presence as the presence store keeps it. */
function seedRecipientPresence(recipient: Recipient): void {
  const type = recipient.statusType ?? (recipient.isOnline === true ? 'online' : undefined);
  const online = type === 'online' || type === 'idle' || type === 'dnd';
  seedPresence([
    {
      userId: recipient.id,
      isOnline: online,
      statusType: online ? type : 'offline',
      ...(typeof recipient.statusText === 'string' ? { statusText: recipient.statusText } : {}),
      ...(typeof recipient.statusEmoji === 'string' ? { statusEmoji: recipient.statusEmoji } : {}),
    },
  ]);
}

async function fetchRecipient(userId: string): Promise<Recipient | null> {
  try {
    const answer = await requestUserProfile<unknown>({ userId });
    const user = isObject(answer) && isObject(answer.user) ? answer.user : null;
    if (user) return toRecipient(user, userId);
  } catch (error) {
    log.warn('Profile request failed, trying the user cache:', error);
  }
  try {
    const cached = await getUserById(userId);
    return cached ? toRecipient(cached as unknown as Json, userId) : null;
  } catch {
    return null;
  }
}

async function waitForBuffer(userId: string, alive: () => boolean): Promise<void> {
  const start = Date.now();
  while (alive() && Date.now() - start < BUFFER_WAIT_MS) {
    if (messageState.channels[userId]?.ready) return;
    await new Promise((resolve) => setTimeout(resolve, BUFFER_CHECK_MS));
  }
}

export function useRecipientManager(userId: string | null) {
  const [recipient, setRecipient] = useState<Recipient | null>(null);
  const [isLoadingRecipient, setLoading] = useState(!!userId);
  const [isInitialLoadComplete, setComplete] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // A new user starts from nothing; late answers about the previous one are dropped below.
  const [forUser, setForUser] = useState(userId);
  if (forUser !== userId) {
    setForUser(userId);
    setRecipient(null);
    setError(null);
    setLoading(!!userId);
    setComplete(false);
  }

  useEffect(() => {
    if (!userId) return;
    let alive = true;
    setActiveChannel(userId, true);
    const release = markViewing(userId, true);
    void (async () => {
      try {
        const [found] = await Promise.all([
          fetchRecipient(userId).then((value) => {
            if (!alive) return value;
            if (value) {
              setRecipient(value);
              seedRecipientPresence(value);
              if (typeof value.isBanned === 'boolean') setBanStatus(value.id, value.isBanned);
            } else {
              setError(t`Failed to load user information`);
            }
            setLoading(false);
            return value;
          }),
          waitForBuffer(userId, () => alive),
        ]);
        if (!alive) return;
        void found;
        setComplete(true);
        if (authState.isAuthenticated) updateReadStatus(userId).catch(() => {});
      } catch (failure) {
        log.error('Opening the conversation failed:', failure);
        if (alive) setError(t`Failed to load messages. Please check your connection.`);
      }
    })();
    return () => {
      alive = false;
      release();
    };
  }, [userId]);

  return { recipient, isLoadingRecipient, isInitialLoadComplete, error, setError };
}
