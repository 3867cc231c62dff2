// What the data layer asks of the membership screening store. The store
// arrives with the invite issue; until then these do nothing.
import { t } from '@lingui/core/macro';
import { apiErrorMessage } from '../api/apiFetch.ts';

/** Asks the back end for the screening status of these servers in one request. */
export async function checkScreeningStatuses(_serverIds: readonly string[]): Promise<void> {}

/** A member was approved: they leave the server's pending list. */
export function removePendingMember(_serverId: string, _userId: string): void {}

/** The signed-in user's screening status in a server. */
export function setScreeningStatus(_serverId: string, _status: string): void {}

/**
 * The text shown when joining a server failed. The invite issue brings the
 * full table of join errors; until then the back end's own message is shown.
 */
export function joinErrorText(error: unknown): string {
  return apiErrorMessage(error, t`Failed to join server`);
}
