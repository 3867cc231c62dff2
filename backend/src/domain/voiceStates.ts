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
     ON CONFLICT (user_id) DO UPDATE SET server_id = excluded.server_id, channel_id = excluded.channel_id, updated_at = excluded.updated_at,
       version = voice_states.version + 1`,
  ).run(userId, serverId, channelId, now);
}

export function serverVoiceStates(db: Database, serverId: string): VoiceStateRow[] {
  return db.prepare("SELECT * FROM voice_states WHERE server_id = ? ORDER BY updated_at, user_id").all(serverId) as VoiceStateRow[];
}

/** A stored row (every column is read) as the record clients keep. */
export const voiceStateRecord = (row: VoiceStateRow) => fullVoiceStateRecord(row as FullVoiceStateRow);

// --- the full record of a connected user --------------------------------------------------------

export interface VoiceFlags {
  selfMute: boolean;
  selfDeaf: boolean;
  selfVideo: boolean;
  selfStream: boolean;
}

export interface FullVoiceStateRow extends VoiceStateRow {
  self_mute: number;
  self_deaf: number;
  self_video: number;
  self_stream: number;
  server_mute: number;
  server_deaf: number;
  version: number;
  joined_at: number | null;
  connection_id: string | null;
}

export function fullVoiceStateOf(db: Database, userId: string): FullVoiceStateRow | undefined {
  return db.prepare("SELECT * FROM voice_states WHERE user_id = ?").get(userId) as FullVoiceStateRow | undefined;
}

export function channelVoiceCount(db: Database, channelId: string, exceptUserId: string): number {
  return (db.prepare("SELECT COUNT(*) AS n FROM voice_states WHERE channel_id = ? AND user_id <> ?").get(channelId, exceptUserId) as { n: number }).n;
}

/** Seats the user in a channel with a new connection; a moderator's mute and deafen stay with the user. */
export function connectVoice(db: Database, userId: string, serverId: string, channelId: string, connectionId: string, flags: VoiceFlags, now: number): FullVoiceStateRow {
  db.prepare(
    `INSERT INTO voice_states (user_id, server_id, channel_id, updated_at, self_mute, self_deaf, self_video, self_stream, version, joined_at, connection_id)
     VALUES (@userId, @serverId, @channelId, @now, @m, @d, @v, @s, 1, @now, @connectionId)
     ON CONFLICT (user_id) DO UPDATE SET
       joined_at = CASE WHEN voice_states.channel_id = excluded.channel_id THEN voice_states.joined_at ELSE excluded.joined_at END,
       server_id = excluded.server_id, channel_id = excluded.channel_id, updated_at = excluded.updated_at,
       self_mute = excluded.self_mute, self_deaf = excluded.self_deaf, self_video = excluded.self_video, self_stream = excluded.self_stream,
       version = voice_states.version + 1, connection_id = excluded.connection_id`,
  ).run({ userId, serverId, channelId, now, connectionId, m: +flags.selfMute, d: +flags.selfDeaf, v: +flags.selfVideo, s: +flags.selfStream });
  return fullVoiceStateOf(db, userId)!;
}

/** Sets the user's own flags (never a moderator's); undefined when the user is in no channel. */
export function updateSelfFlags(db: Database, userId: string, flags: Partial<VoiceFlags>, now: number): FullVoiceStateRow | undefined {
  const row = fullVoiceStateOf(db, userId);
  if (!row) return undefined;
  const pick = (value: boolean | undefined, old: number) => (value === undefined ? old : +value);
  db.prepare(
    `UPDATE voice_states SET self_mute = ?, self_deaf = ?, self_video = ?, self_stream = ?, version = version + 1, updated_at = ? WHERE user_id = ?`,
  ).run(pick(flags.selfMute, row.self_mute), pick(flags.selfDeaf, row.self_deaf), pick(flags.selfVideo, row.self_video), pick(flags.selfStream, row.self_stream), now, userId);
  return fullVoiceStateOf(db, userId);
}

export function removeVoiceState(db: Database, userId: string): void {
  db.prepare("DELETE FROM voice_states WHERE user_id = ?").run(userId);
}

/** The record clients keep: the place, the flags, and `version` / `timestamp` to order updates. */
export const fullVoiceStateRecord = (row: FullVoiceStateRow) => ({
  userId: row.user_id,
  serverId: row.server_id,
  channelId: row.channel_id,
  callId: row.channel_id,
  selfMute: row.self_mute === 1,
  selfDeaf: row.self_deaf === 1,
  selfVideo: row.self_video === 1,
  selfStream: row.self_stream === 1,
  serverMute: row.server_mute === 1,
  serverDeaf: row.server_deaf === 1,
  isMuted: row.self_mute === 1 || row.server_mute === 1,
  isDeafened: row.self_deaf === 1 || row.server_deaf === 1,
  joinedAt: row.joined_at,
  version: row.version,
  timestamp: row.updated_at,
});

export function fullServerVoiceStates(db: Database, serverId: string): FullVoiceStateRow[] {
  return db.prepare("SELECT * FROM voice_states WHERE server_id = ? ORDER BY joined_at, user_id").all(serverId) as FullVoiceStateRow[];
}

/** Sets a moderator's mute or deafen on the user's voice state; undefined when the user is in no channel. */
export function setModeratorFlag(db: Database, userId: string, flag: "serverMute" | "serverDeaf", value: boolean, now: number): FullVoiceStateRow | undefined {
  const column = flag === "serverMute" ? "server_mute" : "server_deaf";
  const changed = db.prepare(`UPDATE voice_states SET ${column} = ?, version = version + 1, updated_at = ? WHERE user_id = ?`).run(+value, now, userId);
  return changed.changes > 0 ? fullVoiceStateOf(db, userId) : undefined;
}
