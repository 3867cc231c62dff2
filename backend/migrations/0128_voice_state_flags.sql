-- The media flags of a voice state, its connection and its ordering: each change raises `version`
-- so a client can drop a late record; `joined_at` orders a channel's users.
ALTER TABLE voice_states ADD COLUMN self_mute     INTEGER NOT NULL DEFAULT 0;
ALTER TABLE voice_states ADD COLUMN self_deaf     INTEGER NOT NULL DEFAULT 0;
ALTER TABLE voice_states ADD COLUMN self_video    INTEGER NOT NULL DEFAULT 0;
ALTER TABLE voice_states ADD COLUMN self_stream   INTEGER NOT NULL DEFAULT 0;
ALTER TABLE voice_states ADD COLUMN server_mute   INTEGER NOT NULL DEFAULT 0;
ALTER TABLE voice_states ADD COLUMN server_deaf   INTEGER NOT NULL DEFAULT 0;
ALTER TABLE voice_states ADD COLUMN version       INTEGER NOT NULL DEFAULT 0;
ALTER TABLE voice_states ADD COLUMN joined_at     INTEGER;
ALTER TABLE voice_states ADD COLUMN connection_id TEXT;
