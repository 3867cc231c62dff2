// A user's profile as the back end answers it, asked by id or by username.
import { API_ENDPOINTS, apiFetch, withQuery } from '../api/index.ts';

/** The profile answer of a user, by id or by username. */
export function requestUserProfile<T = Record<string, unknown>>(who: { userId: string } | { username: string }): Promise<T> {
  return apiFetch<T>(withQuery(API_ENDPOINTS.USER_PROFILE, who));
}
