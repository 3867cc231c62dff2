// What the session asks of the outgoing message queue. The queue arrives with
// its own issue; until then this does nothing.

/** Drops every queued and in-flight outgoing message (at sign-out). */
export async function resetQueue(): Promise<void> {}
