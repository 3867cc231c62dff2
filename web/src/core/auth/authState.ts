// The signed-in session as the views see it: one observable store.
import { proxy, ref } from 'valtio';
import type { User } from '../records/index.ts';

export interface AuthState {
  user: User | null;
  isAuthenticated: boolean;
  /** True until the first session check ends, and during sign-in and sign-out. */
  isLoading: boolean;
  /** The last sign-in or registration error shown by the pages. */
  error: string | null;
  /** The current access token. */
  jwt: string | null;
  emailVerified: boolean;
  featureTourPending: boolean;
  needsBirthYear: boolean;
  _isInitializing: boolean;
  /** Other users' records by id (not observed by views; replaced whole when purged). */
  userCache: Map<string, User>;
  userCacheExpiry: Map<string, number>;
  _lastCacheCleanup: number;
}

export const authState = proxy<AuthState>({
  user: null,
  isAuthenticated: false,
  isLoading: true,
  error: null,
  jwt: null,
  emailVerified: true,
  featureTourPending: false,
  needsBirthYear: false,
  _isInitializing: false,
  userCache: ref(new Map()),
  userCacheExpiry: ref(new Map()),
  _lastCacheCleanup: 0,
});

/** Signed out: no user, no token. */
export function setSignedOut(): void {
  authState.user = null;
  authState.isAuthenticated = false;
  authState.isLoading = false;
  authState.jwt = null;
}
