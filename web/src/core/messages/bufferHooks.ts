// What the data layer's processors ask of the channel message buffers and the
// pin store. The buffers arrive with their own issue; until then there are no
// loaded messages to patch and nothing to catch up.
import type { Message } from '../records/index.ts';

/**
 * Patches every loaded message of these channels: `patch` answers the fields
 * to change, or null to leave a message alone. Each changed buffer's version
 * is bumped so its views re-render.
 */
export function patchLoadedMessages(_channelIds: readonly string[], _patch: (message: Message) => Partial<Message> | null): void {}

/** A pin added or removed in a channel. */
export function handlePinsUpdate(_payload: Record<string, unknown>): void {}

/** After a reconnection: marks buffers that missed messages and catches up the open ones. */
export async function fillReconnectGaps(): Promise<void> {}
