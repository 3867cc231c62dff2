// What the session and the data layer ask of the notification preferences and
// the inbox. They arrive with their own issue; until then these do nothing,
// and the code that calls them stays as it will be.

/** Loads the signed-in user's notification preferences. */
export async function loadPreferences(): Promise<void> {}

/** Empties the notification inbox (at sign-out). */
export async function resetInbox(): Promise<void> {}

/** The user's own notification settings from the session bundle. */
export function setUserPrefsFromBulk(_prefs: Record<string, unknown>): void {}

/** Each server's default notification settings from the session bundle, by server id. */
export function setAdminDefaultsFromBulk(_defaults: Record<string, Record<string, unknown>>): void {}

/** Loads one server's notification preferences (after creating it). */
export async function loadServerPreferences(_serverId: string): Promise<void> {}
