// The views' hook over the session: every field of authState and the
// session's actions (an action wins over a field of the same name). It
// re-renders only for the fields a view reads.
import { useSnapshot } from 'valtio';
import * as accountActions from './accountActions.ts';
import { authState, type AuthState } from './authState.ts';
import * as session from './session.ts';
import * as userCache from './userCache.ts';

const actions = {
  getJWT: session.getJWT,
  cleanupExpiredCache: userCache.cleanupExpiredCache,
  getUserById: userCache.getUserById,
  getUsersByIds: userCache.getUsersByIds,
  checkUsernameExists: userCache.checkUsernameExists,
  getUserByUsername: userCache.getUserByUsername,
  initialize: session.initialize,
  login: accountActions.login,
  completeLogin: session.completeLogin,
  verify2FAChallenge: accountActions.verify2FAChallenge,
  completeMFALogin: accountActions.completeMFALogin,
  create2FAChallenge: accountActions.create2FAChallenge,
  get2FAFactors: accountActions.get2FAFactors,
  register: accountActions.register,
  logout: session.logout,
  deleteAccount: accountActions.deleteAccount,
  restoreAccount: accountActions.restoreAccount,
  resetError: accountActions.resetError,
  updateUserProfile: userCache.updateUserProfile,
} as const;

export type AuthActions = typeof actions;
export type AuthView = Readonly<AuthState> & AuthActions;

export function useAuth(): AuthView;
export function useAuth<T>(selector: (view: AuthView) => T): T;
export function useAuth<T>(selector?: (view: AuthView) => T): AuthView | T {
  const snapshot = useSnapshot(authState);
  // Reads go through the snapshot, which records which fields this view uses.
  const view = new Proxy(snapshot, {
    get: (target, key, receiver) => (key in actions ? actions[key as keyof AuthActions] : Reflect.get(target, key, receiver)),
    has: (target, key) => key in actions || key in target,
  }) as unknown as AuthView;
  return selector ? selector(view) : view;
}
