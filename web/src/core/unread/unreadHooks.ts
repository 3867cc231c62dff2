// What the server store asks of the unread counts and read acknowledgement.
// They arrive with their own issue; until then these do nothing. The counts
// themselves already live in the server store (`unreadCounts`, ...), filled
// by the session bundle.

/** Remembers where the unread messages of a channel begin, before it is marked read. */
export function captureUnreadMarker(_channelId: string): void {}

/** Marks a channel read (locally and with the back end). */
export async function markChannelAsRead(_channelId: string, _serverId?: string | null): Promise<void> {}
