// What the session asks of the reputation points. They arrive with their own
// issue; until then this does nothing.

/** Forgets the signed-in user's reputation points (at sign-out). */
export async function resetMojo(): Promise<void> {}
