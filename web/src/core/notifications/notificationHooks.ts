// What the session asks of the notification preferences and the inbox. They
// arrive with their own issue; until then these do nothing.

/** Loads the signed-in user's notification preferences. */
export async function loadPreferences(): Promise<void> {}

/** Empties the notification inbox (at sign-out). */
export async function resetInbox(): Promise<void> {}
