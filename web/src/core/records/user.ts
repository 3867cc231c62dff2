// The user record of the session and of the user cache.

export interface User {
  id: string;
  $id: string;
  email: string;
  name: string;
  username: string;
  avatarUrl: string;
  bannerUrl: string;
  bio: string;
  customStatus: string;
  isOnline: boolean;
  isBot: boolean;
  emailVerification: boolean;
  mfa: boolean;
  labels: string[];
  prefs: Record<string, unknown>;
  primaryTag?: Record<string, unknown> | null;
  /** Records may carry more fields than listed; they are kept as they arrive. */
  [field: string]: unknown;
}

/** A record whose `id` and `$id` both hold the user id (either one fills the other). */
export function normalizeUser<T extends Record<string, unknown>>(record: T, fallbackId?: string): T & { id: string; $id: string } {
  const id = [record.id, record.$id, fallbackId].find((value) => typeof value === 'string' && value !== '') as
    | string
    | undefined;
  return { ...record, id: id ?? '', $id: id ?? '' };
}
