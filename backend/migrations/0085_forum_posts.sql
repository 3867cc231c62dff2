-- Forum posts in full: replies are messages of the channel that name their post (kept out of the
-- channel's own history), a post remembers its opening message and when it was closed, each user
-- has a follow flag and a read time per post, and a server has post categories shared by all of
-- its forum channels.

ALTER TABLE messages ADD COLUMN thread_post_id TEXT;
CREATE INDEX messages_thread_post ON messages (thread_post_id, created_at) WHERE thread_post_id IS NOT NULL;

ALTER TABLE thread_posts ADD COLUMN closed_at INTEGER;
ALTER TABLE thread_posts ADD COLUMN root_message_id TEXT;

CREATE TABLE thread_post_readers (
  post_id      TEXT    NOT NULL REFERENCES thread_posts (id) ON DELETE CASCADE,
  user_id      TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  is_following INTEGER NOT NULL DEFAULT 0 CHECK (is_following IN (0, 1)),
  last_read_at INTEGER,
  PRIMARY KEY (post_id, user_id)
);

CREATE TABLE thread_categories (
  id          TEXT    PRIMARY KEY,
  server_id   TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  name        TEXT    NOT NULL,
  description TEXT    NOT NULL DEFAULT '',
  position    INTEGER NOT NULL,
  is_active   INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  created_at  INTEGER NOT NULL
);
CREATE INDEX thread_categories_server ON thread_categories (server_id, position);
