// How REST modules hand server events to the realtime layer. A module decides who may see an event
// (members of a server, those who may view a channel, the two users of a conversation) and passes
// exactly those user ids; the realtime layer delivers the event to every live socket of each of
// them, numbered for resume. Until the realtime server is attached, events go nowhere.
export interface EventPublisher {
  publish(userIds: Iterable<string>, event: string, payload: Record<string, unknown>): void;
}

export const discardEvents: EventPublisher = { publish() {} };
