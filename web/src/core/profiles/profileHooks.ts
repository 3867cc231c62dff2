// What the data layer asks of the profile-side stores: the member timeout
// store, the user notes and the server customizations. They arrive with their
// own issue; until then the notes and customizations are only held here and
// the timeout is remembered per server (and read again when a send is refused
// for it).
import { proxy } from 'valtio';
import { apiFetch } from '../api/apiFetch.ts';
import { API_ENDPOINTS } from '../api/endpoints.ts';
import { authState } from '../auth/authState.ts';

export const profileStandInState = proxy({
  /** Server id to the end of the signed-in user's timeout there (null: none). */
  timeouts: {} as Record<string, string | null>,
  notes: {} as Record<string, string>,
  customizations: {} as Record<string, Record<string, unknown>>,
});

/** The end of the signed-in user's timeout in a server, or null when it ended or was lifted. */
export function setTimeoutUntil(serverId: string, until: string | null | undefined): void {
  profileStandInState.timeouts[serverId] = until ?? null;
}

/** The user's private notes about other users, from the session bundle. */
export function loadNotes(notes: Record<string, string>): void {
  profileStandInState.notes = { ...notes };
}

/** The customizations of the servers in the session bundle, by server id. */
export function setCustomizationsFromBulk(customizations: Record<string, Record<string, unknown>>): void {
  profileStandInState.customizations = { ...profileStandInState.customizations, ...customizations };
}

/** Reads the signed-in user's timeout in a server again (after a send was refused for it); failures are ignored. */
export async function refreshMyTimeout(serverId: string): Promise<void> {
  const userId = authState.user?.$id || authState.user?.id;
  if (!userId) return;
  try {
    const answer = await apiFetch<Record<string, unknown>>(API_ENDPOINTS.MEMBER_TIMEOUT(serverId, userId));
    const until = answer?.timeoutUntil;
    setTimeoutUntil(serverId, typeof until === 'string' && until !== '' ? until : null);
  } catch {
    // The next session bundle brings it again.
  }
}
