// Voice-state records: which voice or video channel each user sits in, and the record the client
// reads for a user in a channel.
import type { Database } from "../db/database.js";

export const VOICE_KINDS = new Set(["voice", "video"]);

export interface VoiceStateRow {
  user_id: string;
  server_id: string;
  channel_id: string;
  updated_at: number;
}

export function voiceStateOf(db: Database, userId: string): VoiceStateRow | undefined {
  return db.prepare("SELECT * FROM voice_states WHERE user_id = ?").get(userId) as VoiceStateRow | undefined;
}

export function setVoiceChannel(db: Database, userId: string, serverId: string, channelId: string, now: number): void {
  db.prepare(
    `INSERT INTO voice_states (user_id, server_id, channel_id, updated_at) VALUES (?, ?, ?, ?)
     ON CONFLICT (user_id) DO UPDATE SET server_id = excluded.server_id, channel_id = excluded.channel_id, updated_at = excluded.updated_at`,
  ).run(userId, serverId, channelId, now);
}

export function serverVoiceStates(db: Database, serverId: string): VoiceStateRow[] {
  return db.prepare("SELECT * FROM voice_states WHERE server_id = ? ORDER BY updated_at, user_id").all(serverId) as VoiceStateRow[];
}

export const voiceStateRecord = (row: VoiceStateRow) => ({
  userId: row.user_id,
  serverId: row.server_id,
  channelId: row.channel_id,
  isMuted: false,
  isDeafened: false,
});
