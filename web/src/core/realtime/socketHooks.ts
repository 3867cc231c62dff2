// What the session asks of the realtime socket service. The service arrives
// with its own issue; until then these do nothing, and the session code that
// calls them stays as it will be.

/** Opens the realtime connection for the signed-in user. */
export function connect(_userId: string): void {}

/** Closes the realtime connection. */
export function disconnect(): void {}
