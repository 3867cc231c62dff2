-- How a report was resolved, and the server's automatic moderation: one configuration per server
-- and the log of what it caught. Open reports keep the status 'open'; the queue calls them pending.
ALTER TABLE server_reports ADD COLUMN resolved_by TEXT REFERENCES users (id) ON DELETE SET NULL;
ALTER TABLE server_reports ADD COLUMN resolved_at INTEGER;
ALTER TABLE server_reports ADD COLUMN resolution_action TEXT;
ALTER TABLE server_reports ADD COLUMN resolution_note TEXT NOT NULL DEFAULT '';

-- blocked_words, exempt_roles and exempt_channels are JSON lists of texts.
CREATE TABLE automod_config (
  server_id              TEXT    PRIMARY KEY REFERENCES servers (id) ON DELETE CASCADE,
  enabled                INTEGER NOT NULL DEFAULT 0,
  blocked_words          TEXT    NOT NULL DEFAULT '[]',
  spam_detection_enabled INTEGER NOT NULL DEFAULT 0,
  url_filter_enabled     INTEGER NOT NULL DEFAULT 0,
  exempt_roles           TEXT    NOT NULL DEFAULT '[]',
  exempt_channels        TEXT    NOT NULL DEFAULT '[]',
  action                 TEXT    NOT NULL DEFAULT 'block' CHECK (action IN ('block', 'log')),
  log_channel_id         TEXT,
  spam_repeat_limit      INTEGER NOT NULL DEFAULT 3,
  spam_flood_limit       INTEGER NOT NULL DEFAULT 5,
  spam_window_seconds    INTEGER NOT NULL DEFAULT 10,
  updated_at             INTEGER NOT NULL
);

CREATE TABLE automod_logs (
  id              TEXT    PRIMARY KEY,
  server_id       TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  user_id         TEXT    REFERENCES users (id) ON DELETE SET NULL,
  channel_id      TEXT,
  action          TEXT    NOT NULL,
  reason          TEXT    NOT NULL,
  matched         TEXT    NOT NULL DEFAULT '',
  message_preview TEXT    NOT NULL DEFAULT '',
  created_at      INTEGER NOT NULL
);
CREATE INDEX automod_logs_server_time ON automod_logs (server_id, created_at DESC);
