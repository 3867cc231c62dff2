// What the message processor and the send function ask of the friends and
// direct-message conversations store. The store arrives with its own issue;
// until then this does nothing.
import type { Json } from '../records/index.ts';

/** A direct message was sent or received: the conversation's row shows it as its last message. */
export function updateConversationLastMessage(_otherUserId: string, _message: Json): void {}
