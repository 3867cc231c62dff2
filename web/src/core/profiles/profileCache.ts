// Users' profiles as the profile card and pages show them, cached per user
// and server for 60 s. Callers asking for the same profile while it loads
// share one request; a failure reaches every caller and leaves nothing
// cached.
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { withQuery } from '../api/index.ts';
import { logger } from '../logger.ts';
import { isObject, type Json } from '../records/index.ts';
import { setBanStatus } from '../users/index.ts';
import { onSignOut } from '../lifecycle/index.ts';

const log = logger('ProfileCache');

export const PROFILE_TTL_MS = 60_000;

export interface UserProfile {
  id: string;
  name?: string;
  username?: string;
  avatarUrl?: string;
  bannerUrl?: string;
  bio?: string;
  customStatus?: string;
  pronouns?: string;
  accentColor?: string;
  birthday?: string;
  primaryColor?: string;
  secondaryColor?: string;
  profileEffectUrl?: string;
  profileEffectOpacity?: number;
  socialLinks?: unknown[];
  recentActivities?: unknown[];
  isOnline?: boolean;
  isBot?: boolean;
  lastSeen?: string | null;
  statusType?: string;
  statusText?: string | null;
  statusEmoji?: string | null;
  activityName?: string | null;
  activityType?: string | null;
  activityStartedAt?: string | null;
  activityAppId?: string | null;
  activityIconHash?: string | null;
  registered?: string;
  isBanned?: boolean;
  bannedAt?: string | null;
  avatarDecoration?: unknown;
  avatarDecorationUrl?: string | null;
  nickname?: string;
  serverAvatar?: string;
  serverTag?: string;
  serverTagColor?: string;
  serverTagEmoji?: string;
  serverTagId?: string;
  joinedAt?: string;
  isOwner?: boolean;
  roles?: unknown[];
  [field: string]: unknown;
}

interface Entry {
  profile: UserProfile;
  expiresAt: number;
  timer: ReturnType<typeof setTimeout>;
}

const entries = new Map<string, Entry>();
const inFlight = new Map<string, Promise<UserProfile>>();

const SERVER_MEMBER_FIELDS = [
  'nickname',
  'serverAvatar',
  'serverTag',
  'serverTagColor',
  'serverTagEmoji',
  'serverTagId',
  'joinedAt',
  'isOwner',
  'roles',
] as const;

export function profileKey(userId: string, serverId?: string | null): string {
  return `${userId}:${serverId || '_'}`;
}

/** The cached profile built from the back end's answer (its `user`, else itself) and the member's data in the server. */
export function buildProfile(answer: unknown, requestedId: string, withServer: boolean): UserProfile {
  const source: Json = isObject(answer) ? answer : {};
  const user: Json = isObject(source.user) ? source.user : source;
  const id = (typeof user.id === 'string' && user.id) || (typeof user.$id === 'string' && user.$id) || requestedId;
  const registered = [user.createdAt, user.created_at, user.registered].find((value) => typeof value === 'string');
  const { success: _success, serverMember: _member, ...fields } = user;
  const profile: UserProfile = { ...fields, id, ...(registered !== undefined ? { registered: registered as string } : {}) };
  if (withServer && isObject(source.serverMember)) {
    for (const field of SERVER_MEMBER_FIELDS) {
      const value = source.serverMember[field];
      if (value !== undefined && value !== null && value !== '') (profile as Json)[field] = value;
    }
  }
  return profile;
}

function store(key: string, profile: UserProfile): void {
  const previous = entries.get(key);
  if (previous) clearTimeout(previous.timer);
  entries.set(key, {
    profile,
    expiresAt: Date.now() + PROFILE_TTL_MS,
    timer: setTimeout(() => entries.delete(key), PROFILE_TTL_MS),
  });
}

/** A user's profile (as seen in a server when one is given): cached, shared while loading, else asked for. */
export function fetchUserProfile(userId: string, serverId?: string | null): Promise<UserProfile> {
  const key = profileKey(userId, serverId);
  const cached = getCachedProfile(userId, serverId);
  if (cached) return Promise.resolve(cached);
  const running = inFlight.get(key);
  if (running) return running;
  const request = (async () => {
    try {
      const url = withQuery(API_ENDPOINTS.USER_PROFILE, { userId, serverId: serverId || undefined });
      const answer = await apiFetch<unknown>(url, { auth: 'optional' });
      const profile = buildProfile(answer, userId, Boolean(serverId));
      if (typeof profile.isBanned === 'boolean') setBanStatus(profile.id, profile.isBanned);
      store(key, profile);
      log.info(`Fetched profile: ${profile.name ?? ''} (${userId})${serverId ? ` + server ${serverId}` : ''}`);
      return profile;
    } finally {
      inFlight.delete(key);
    }
  })();
  inFlight.set(key, request);
  return request;
}

export function getCachedProfile(userId: string, serverId?: string | null): UserProfile | null {
  const entry = entries.get(profileKey(userId, serverId));
  return entry && entry.expiresAt > Date.now() ? entry.profile : null;
}

/** Drops the entry of that user and server (without a server, only the entry without one). */
export function invalidateProfile(userId: string, serverId?: string | null): void {
  const key = profileKey(userId, serverId);
  const entry = entries.get(key);
  if (entry) clearTimeout(entry.timer);
  entries.delete(key);
}

export function clearProfileCache(): void {
  for (const entry of entries.values()) clearTimeout(entry.timer);
  entries.clear();
  inFlight.clear();
}

export const userProfileCache = { fetchUserProfile, getCachedProfile, invalidateProfile, clearProfileCache };

onSignOut('stores', clearProfileCache);

/** What the shell shows of a user: a cached profile, a friend's details or a conversation's other user. */
export type ProfileRecord = Partial<Pick<UserProfile, 'id' | 'name' | 'username' | 'avatarUrl'>>;
