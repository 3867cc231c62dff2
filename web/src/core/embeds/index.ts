// The requests of message cards: joining a play invite, and the in-app games client's session and
// leaderboard calls that the game dialog uses.
import { API_ENDPOINTS, apiFetch, joinPath, withQuery } from '../api/index.ts';

type Json = Record<string, unknown>;

/** Toggles the user's place in the play invite of a message. */
export async function togglePlayInvite(messageId: string): Promise<Json> {
  return (await apiFetch<Json>(joinPath(API_ENDPOINTS.BASE_URL, 'api', 'play-invites', messageId, 'join'), { method: 'POST' })) ?? {};
}

export interface GameSession {
  gameUrl?: string | null;
  launchToken?: string | null;
  matchId?: string | null;
  [field: string]: unknown;
}

/** Starts a game session (with a direct-message partner, or alone). */
export async function startGameSession(gameId: string, dmChannelId: string | null, solo: boolean): Promise<GameSession> {
  const answer = (await apiFetch<Json>(joinPath(API_ENDPOINTS.BASE_URL, 'games', 'sessions'), { method: 'POST', body: { gameId, dmChannelId, solo } })) ?? {};
  return ((answer.session as GameSession | undefined) ?? (answer as GameSession)) || {};
}

export interface LeaderboardEntry {
  userId?: string;
  displayName?: string;
  username?: string;
  avatarUrl?: string | null;
  best?: number;
  wins?: number;
  losses?: number;
  draws?: number;
}

export async function fetchLeaderboard(gameId: string, scope: { context?: string | null; dm?: string | null }): Promise<{ leaderboard: LeaderboardEntry[]; sort: string }> {
  const query: Record<string, string> = { game: gameId };
  if (scope.context) query.context = scope.context;
  if (scope.dm) query.dm = scope.dm;
  const answer = (await apiFetch<Json>(withQuery(joinPath(API_ENDPOINTS.BASE_URL, 'games', 'leaderboard'), query))) ?? {};
  return { leaderboard: Array.isArray(answer.leaderboard) ? (answer.leaderboard as LeaderboardEntry[]) : [], sort: typeof answer.sort === 'string' ? answer.sort : 'wins' };
}

/** The back end's address of a game-art path. */
export const gameArtUrl = (...parts: string[]): string => joinPath(API_ENDPOINTS.BASE_URL, 'api', ...parts);
