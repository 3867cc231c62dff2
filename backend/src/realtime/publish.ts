// How REST modules hand server events to the realtime layer. A module decides who may see an event
// (members of a server, those who may view a channel, the two users of a conversation) and passes
// exactly those user ids; the realtime layer delivers the event to every live socket of each of
// them, numbered for resume, and keeps it for their sockets that are away. Until the realtime
// server is attached, events go nowhere.
export interface EventPublisher {
  /** One event to every realtime session of each user (live sockets get it at once). */
  publish(userIds: Iterable<string>, event: string, payload: Record<string, unknown>): void;
  /** One event to the current members of a server, as the database lists them. */
  publishToServer(serverId: string, event: string, payload: Record<string, unknown>): void;
  /** A user joined or left servers: their live sockets join or leave the servers' rooms. */
  membershipChanged(userId: string): void;
  /**
   * A user's sessions were revoked or the account can no longer sign in: sockets of ended sessions
   * are told (FORCE_LOGOUT, or SESSION_REVOKED for a single signed-out session) and closed. Call it
   * after the change is committed; it reads the outcome from the database.
   */
  checkSessions(userId: string): void;
}

export const discardEvents: EventPublisher = {
  publish() {},
  publishToServer() {},
  membershipChanged() {},
  checkSessions() {},
};
