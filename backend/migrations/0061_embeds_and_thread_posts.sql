-- A message's embeds (link cards the unfurler made, and cards features post) as a JSON list, and
-- the forum posts of thread channels. A post may be started from a channel message
-- (source_message_id); a message starts at most one thread.

ALTER TABLE messages ADD COLUMN embeds TEXT NOT NULL DEFAULT '[]';

CREATE TABLE thread_posts (
  id                TEXT    PRIMARY KEY,
  channel_id        TEXT    NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
  server_id         TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  title             TEXT    NOT NULL,
  content           TEXT    NOT NULL DEFAULT '',
  category_id       TEXT,
  author_id         TEXT    REFERENCES users (id) ON DELETE SET NULL,
  created_at        INTEGER NOT NULL,
  last_activity_at  INTEGER NOT NULL,
  reply_count       INTEGER NOT NULL DEFAULT 0,
  is_pinned         INTEGER NOT NULL DEFAULT 0 CHECK (is_pinned IN (0, 1)),
  is_locked         INTEGER NOT NULL DEFAULT 0 CHECK (is_locked IN (0, 1)),
  is_closed         INTEGER NOT NULL DEFAULT 0 CHECK (is_closed IN (0, 1)),
  closed_by         TEXT    REFERENCES users (id) ON DELETE SET NULL,
  source_message_id TEXT    REFERENCES messages (id) ON DELETE SET NULL
);
CREATE INDEX thread_posts_channel ON thread_posts (channel_id, last_activity_at);
CREATE UNIQUE INDEX thread_posts_source ON thread_posts (source_message_id) WHERE source_message_id IS NOT NULL;
