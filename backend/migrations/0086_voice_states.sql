-- Who sits in which voice or video channel: one row per user (a user is in at most one channel).
CREATE TABLE voice_states (
  user_id    TEXT    PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  server_id  TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  channel_id TEXT    NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
  updated_at INTEGER NOT NULL
);
CREATE INDEX voice_states_channel ON voice_states (channel_id);
