-- Channel messages with their reactions, mentions and pins; each member's read pointer per
-- channel; the last send per member and channel for slow mode.
--
-- created_at is unique within a channel (a message sent in the same millisecond as the previous
-- one takes the next millisecond), so a time stamp is an exact paging cursor: history pages are
-- read through messages_channel_time with created_at < / > the cursor.

CREATE TABLE messages (
  id                     TEXT    PRIMARY KEY,
  channel_id             TEXT    NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
  server_id              TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  sender_id              TEXT    NOT NULL REFERENCES users (id),
  content                TEXT    NOT NULL DEFAULT '',
  -- "default", or "forwarded" (forwarded_from then holds where it came from, as JSON).
  message_type           TEXT    NOT NULL DEFAULT 'default',
  forwarded_from         TEXT,
  reply_to_id            TEXT,
  -- The sender's client nonce: a send repeated with the same nonce answers this message.
  nonce                  TEXT,
  -- JSON lists: attachment records, sticker ids, outside stickers, mentioned users
  -- ({id, username, name}) and mentioned role ids.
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
  edited_at              INTEGER
);
CREATE UNIQUE INDEX messages_channel_time ON messages (channel_id, created_at);
CREATE UNIQUE INDEX messages_sender_nonce ON messages (sender_id, nonce) WHERE nonce IS NOT NULL;
CREATE INDEX messages_pins ON messages (channel_id, pinned_at) WHERE pinned_at IS NOT NULL;

-- reaction: the key the client sends as reactionType (an emoji, or a custom emoji token).
CREATE TABLE message_reactions (
  message_id TEXT    NOT NULL REFERENCES messages (id) ON DELETE CASCADE,
  reaction   TEXT    NOT NULL,
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (message_id, reaction, user_id)
);

-- Who a message notifies, resolved when it is sent (explicit mentions, the holders of mentioned
-- roles, everyone for @everyone): the mention counts of read state count these rows.
CREATE TABLE message_mentions (
  message_id TEXT    NOT NULL REFERENCES messages (id) ON DELETE CASCADE,
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  channel_id TEXT    NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (message_id, user_id)
);
CREATE INDEX message_mentions_user ON message_mentions (user_id, channel_id, created_at);

-- A member's read pointer in a channel: everything up to read_through (a message's created_at)
-- is read. Without a row, what came before the member joined counts as read.
CREATE TABLE read_states (
  user_id              TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  channel_id           TEXT    NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
  last_read_message_id TEXT,
  read_through         INTEGER NOT NULL,
  -- When the pointer last moved.
  updated_at           INTEGER NOT NULL,
  PRIMARY KEY (user_id, channel_id)
);

CREATE TABLE slowmode_sends (
  channel_id TEXT    NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  sent_at    INTEGER NOT NULL,
  PRIMARY KEY (channel_id, user_id)
);
