// What the data layer asks of the membership screening store, by the names
// its processors and actions use.
import { formatJoinError } from './joinErrors.ts';
import { bulkCheck, removePending, setStatus } from './screeningStore.ts';

/** Asks the back end for the screening status of these servers in one request. */
export function checkScreeningStatuses(serverIds: readonly string[]): Promise<void> {
  return bulkCheck(serverIds);
}

/** A member was approved: they leave the server's pending list. */
export function removePendingMember(serverId: string, userId: string): void {
  removePending(serverId, userId);
}

/** The signed-in user's screening status in a server. */
export function setScreeningStatus(serverId: string, status: string): void {
  setStatus(serverId, status);
}

/** The text shown when joining a server failed. */
export function joinErrorText(error: unknown): string {
  return formatJoinError(error);
}
