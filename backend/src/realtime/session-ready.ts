// The session bundle ("SESSION_READY"): everything a client needs to hydrate its stores after it
// authenticates: its servers (each with channels, categories, permission seed, unread counts and
// its own member record), direct-message unread counts, read pointers, notification settings,
// notes about other users, keybind overrides and the user's upload limit. The client replaces its
// stores with it, so every container is always present, empty when there is nothing.
import type { AppContext } from "../context.js";
import { dmReadStates, dmUnreadCounts } from "../domain/directMessages.js";
import { bundlePreferences } from "../domain/notifications.js";
import { userNotes } from "../domain/profiles.js";
import { loadKeybinds } from "../domain/keybinds.js";
import { bundleReadStates } from "../domain/readState.js";
import { buildServerEntries } from "../domain/sessionBundle.js";

export interface NotificationPrefs {
  servers: Record<string, unknown>;
  channels: Record<string, unknown>;
  serverMutes: Record<string, unknown>;
  channelMutes: Record<string, unknown>;
}

export interface SessionReadyPayload {
  /** Server id to its entry (server, channels, categories, permission seed, ...). */
  servers: Record<string, Record<string, unknown>>;
  /** Other user id to the unread count of the conversation with them. */
  dm_unread_counts: Record<string, number>;
  /** Channel id (or the other user's id for a conversation) to { lastReadMessageId, lastReadAt, mentionCount }. */
  read_states: Record<string, Record<string, unknown>>;
  user_notification_prefs: NotificationPrefs;
  /** User id to this user's private note about them. */
  user_notes: Record<string, string>;
  /** Action to key combination overrides. */
  user_keybinds: Record<string, unknown>;
  /** Largest attachment this user may upload, in bytes (the composer's staging reads it). */
  upload_limit_bytes: number;
}

export function buildSessionReady(ctx: AppContext, userId: string): SessionReadyPayload {
  const servers = buildServerEntries(ctx.db, userId);
  const visible = new Map<string, string>();
  for (const [serverId, entry] of Object.entries(servers)) for (const channel of entry.channels) visible.set(channel.id, serverId);
  return {
    servers,
    dm_unread_counts: dmUnreadCounts(ctx.db, userId),
    // Conversations' read pointers sit beside the channels', keyed by the other user's id.
    read_states: { ...dmReadStates(ctx.db, userId), ...bundleReadStates(ctx.db, userId, visible) },
    user_notification_prefs: bundlePreferences(ctx.db, userId, new Set(Object.keys(servers)), new Set(visible.keys()), Date.now()),
    user_notes: userNotes(ctx.db, userId),
    user_keybinds: loadKeybinds(ctx.db, userId),
    upload_limit_bytes: ctx.config.uploads.maxBytes,
  };
}
