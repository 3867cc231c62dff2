-- Direct messages share the message store with channel messages: a message belongs either to a
-- channel of a server or to a conversation between two users. The messages table is rebuilt so
-- that channel_id and server_id may be empty for conversation messages; reactions and mentions are
-- rebuilt with it (they point at messages) and keep every row.
--
-- A conversation is the pair of its two users (user_a < user_b). Each side keeps its own read
-- pointer and whether it closed the conversation (closed_at: hidden from that side's list until a
-- newer message arrives).

CREATE TABLE dm_conversations (
  id              TEXT    PRIMARY KEY,
  user_a          TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  user_b          TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at      INTEGER NOT NULL,
  -- created_at of the newest message; NULL until the first one.
  last_message_at INTEGER,
  CHECK (user_a < user_b)
);
CREATE UNIQUE INDEX dm_conversations_pair ON dm_conversations (user_a, user_b);
CREATE INDEX dm_conversations_user_b ON dm_conversations (user_b);

CREATE TABLE dm_members (
  conversation_id      TEXT    NOT NULL REFERENCES dm_conversations (id) ON DELETE CASCADE,
  user_id              TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  -- Everything up to read_through (a message's created_at) is read.
  last_read_message_id TEXT,
  read_through         INTEGER NOT NULL DEFAULT 0,
  read_updated_at      INTEGER,
  closed_at            INTEGER,
  PRIMARY KEY (conversation_id, user_id)
);
CREATE INDEX dm_members_user ON dm_members (user_id);

CREATE TABLE messages_next (
  id                     TEXT    PRIMARY KEY,
  channel_id             TEXT    REFERENCES channels (id) ON DELETE CASCADE,
  server_id              TEXT    REFERENCES servers (id) ON DELETE CASCADE,
  conversation_id        TEXT    REFERENCES dm_conversations (id) ON DELETE CASCADE,
  receiver_id            TEXT    REFERENCES users (id),
  sender_id              TEXT    NOT NULL REFERENCES users (id),
  content                TEXT    NOT NULL DEFAULT '',
  message_type           TEXT    NOT NULL DEFAULT 'default',
  forwarded_from         TEXT,
  reply_to_id            TEXT,
  nonce                  TEXT,
  attachments            TEXT    NOT NULL DEFAULT '[]',
  sticker_ids            TEXT    NOT NULL DEFAULT '[]',
  external_stickers      TEXT    NOT NULL DEFAULT '[]',
  mentions               TEXT    NOT NULL DEFAULT '[]',
  mention_roles          TEXT    NOT NULL DEFAULT '[]',
  mention_everyone       INTEGER NOT NULL DEFAULT 0 CHECK (mention_everyone IN (0, 1)),
  suppress_notifications INTEGER NOT NULL DEFAULT 0 CHECK (suppress_notifications IN (0, 1)),
  pinned_at              INTEGER,
  pinned_by              TEXT    REFERENCES users (id) ON DELETE SET NULL,
  created_at             INTEGER NOT NULL,
  edited_at              INTEGER,
  CHECK (
    (channel_id IS NOT NULL AND server_id IS NOT NULL AND conversation_id IS NULL AND receiver_id IS NULL) OR
    (channel_id IS NULL AND server_id IS NULL AND conversation_id IS NOT NULL AND receiver_id IS NOT NULL)
  )
);
INSERT INTO messages_next (id, channel_id, server_id, sender_id, content, message_type, forwarded_from, reply_to_id,
    nonce, attachments, sticker_ids, external_stickers, mentions, mention_roles, mention_everyone,
    suppress_notifications, pinned_at, pinned_by, created_at, edited_at)
  SELECT id, channel_id, server_id, sender_id, content, message_type, forwarded_from, reply_to_id,
    nonce, attachments, sticker_ids, external_stickers, mentions, mention_roles, mention_everyone,
    suppress_notifications, pinned_at, pinned_by, created_at, edited_at
  FROM messages;

CREATE TABLE message_reactions_next (
  message_id TEXT    NOT NULL REFERENCES messages_next (id) ON DELETE CASCADE,
  reaction   TEXT    NOT NULL,
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (message_id, reaction, user_id)
);
-- rowid order breaks ties between reactions of the same millisecond.
INSERT INTO message_reactions_next (message_id, reaction, user_id, created_at)
  SELECT message_id, reaction, user_id, created_at FROM message_reactions ORDER BY rowid;

CREATE TABLE message_mentions_next (
  message_id TEXT    NOT NULL REFERENCES messages_next (id) ON DELETE CASCADE,
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  channel_id TEXT    NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (message_id, user_id)
);
INSERT INTO message_mentions_next SELECT message_id, user_id, channel_id, created_at FROM message_mentions;

-- Children first, so dropping the old messages table cascades into nothing.
DROP TABLE message_reactions;
DROP TABLE message_mentions;
DROP TABLE messages;
-- Renaming also points the new children's references at the final name.
ALTER TABLE messages_next RENAME TO messages;
ALTER TABLE message_reactions_next RENAME TO message_reactions;
ALTER TABLE message_mentions_next RENAME TO message_mentions;

CREATE UNIQUE INDEX messages_channel_time ON messages (channel_id, created_at);
-- created_at is unique within a conversation too, for the same exact paging cursors.
CREATE UNIQUE INDEX messages_conversation_time ON messages (conversation_id, created_at);
CREATE UNIQUE INDEX messages_sender_nonce ON messages (sender_id, nonce) WHERE nonce IS NOT NULL;
CREATE INDEX messages_pins ON messages (channel_id, pinned_at) WHERE pinned_at IS NOT NULL;
CREATE INDEX message_mentions_user ON message_mentions (user_id, channel_id, created_at);
