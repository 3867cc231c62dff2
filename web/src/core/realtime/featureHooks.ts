// What the socket service and the realtime start-up ask of features that
// arrive with their own issues (calls).
// Until then these do nothing; each feature replaces its line with the real
// call, and the callers stay as they will be.

/** Calls: the signed-in user id of the call store (null when signed out). */
export function setCurrentUserId(_userId: string | null): void {}
