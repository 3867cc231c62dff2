// The session's public module: every other subsystem imports from here.
export { authState, type AuthState } from './authState.ts';
export type { User } from '../records/index.ts';
export {
  AUTH_CHANNEL,
  completeLogin,
  forceLocalLogout,
  getJWT,
  getRefreshToken,
  getSessionId,
  initialize,
  logout,
  postAuthJson,
  refreshAccessToken,
  setClientBoot,
  type AuthAnswer,
} from './session.ts';
export {
  AccountActionError,
  completeMFALogin,
  create2FAChallenge,
  deleteAccount,
  get2FAFactors,
  login,
  register,
  resetError,
  restoreAccount,
  verify2FAChallenge,
  type LoginResult,
  type PendingDeletion,
  type RegisterResult,
} from './accountActions.ts';
export {
  checkUsernameExists,
  cleanupExpiredCache,
  getUserById,
  getUserByUsername,
  getUsersByIds,
  updateUserProfile,
} from './userCache.ts';
export { getDeviceFingerprint } from './fingerprint.ts';
export { useAuth, type AuthView } from './useAuth.ts';
export { useProactiveRefresh } from './proactiveRefresh.ts';
export {
  isAccountApproved,
  requestCaptchaConfig,
  requestPasswordReset,
  requestVerificationMail,
  resetPassword,
  saveBirthYear,
  verifyEmail,
} from './accountRequests.ts';
export { onSignIn, onSignOut, type SignInInfo, type SignInStage, type SignOutStage } from '../lifecycle/index.ts';
export { normalizeUser } from '../records/index.ts';
export { userFromToken } from './jwt.ts';
