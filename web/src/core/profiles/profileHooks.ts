// What the data layer asks of the profile-side stores: the member timeout
// store, the user notes and the server customizations. They arrive with their
// own issue; until then the notes and customizations are only held here and
// the timeout is remembered per server.
import { proxy } from 'valtio';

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
