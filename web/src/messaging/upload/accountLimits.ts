// The limits the back end sets for the signed-in account: the largest
// attachment it accepts (the staging limit of forum posts) and the longest
// message (the composer's counter; 0 means none). Read once per signed-in
// user from the account's status and kept for the page's life.
import { useEffect } from 'react';
import { proxy, useSnapshot } from 'valtio';
import { apiFetch, API_ENDPOINTS } from '../../core/api/index.ts';
import { authState } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';
import { DEFAULT_UPLOAD_LIMIT_BYTES } from './uploadService.ts';

const log = logger('accountLimits');

export const accountLimitsState = proxy({
  /** Bytes; 0 until known. */
  uploadLimitBytes: 0,
  /** Code points; 0 means no limit. */
  messageMaxLength: 0,
  userId: null as string | null,
});

let loading: { userId: string; done: Promise<void> } | null = null;

const positive = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0);

/** Reads the limits of the signed-in user unless they are known (or being read). */
export function loadAccountLimits(): Promise<void> {
  const userId = authState.user?.id ?? null;
  if (!userId) return Promise.resolve();
  if (accountLimitsState.userId === userId) return Promise.resolve();
  if (loading?.userId === userId) return loading.done;
  const done = apiFetch<Record<string, unknown> | undefined>(API_ENDPOINTS.AUTH_STATUS)
    .then((status) => {
      if (authState.user?.id !== userId) return;
      accountLimitsState.uploadLimitBytes = positive(status?.uploadLimitBytes);
      accountLimitsState.messageMaxLength = positive(status?.messageMaxLength);
      accountLimitsState.userId = userId;
    })
    .catch((error: unknown) => log.warn('Reading the account limits failed:', error))
    .finally(() => {
      if (loading?.userId === userId) loading = null;
    });
  loading = { userId, done };
  return done;
}

/** The staging limit: the back end's, else 25 MiB. */
export function stagingLimitBytes(supplied: number): number {
  return supplied > 0 ? supplied : DEFAULT_UPLOAD_LIMIT_BYTES;
}

export function useAccountLimits(): { uploadLimitBytes: number; messageMaxLength: number } {
  const snapshot = useSnapshot(accountLimitsState);
  const userId = useSnapshot(authState).user?.id ?? null;
  useEffect(() => {
    if (userId) void loadAccountLimits();
  }, [userId]);
  const own = !!userId && snapshot.userId === userId;
  return {
    uploadLimitBytes: stagingLimitBytes(own ? snapshot.uploadLimitBytes : 0),
    messageMaxLength: own ? snapshot.messageMaxLength : 0,
  };
}
