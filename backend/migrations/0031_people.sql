-- The people side: profiles and avatars, the status a user chose, friends, friend requests and
-- blocks, private notes, saved messages, notification settings with mutes, and the notification
-- inbox. Times are milliseconds since the epoch; booleans 0/1.

-- Profile fields beyond the account's names. Image addresses are paths on this server
-- ("/avatars/<file>") or http(s) URLs; "" means none.
CREATE TABLE user_profiles (
  user_id                TEXT    PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  avatar_url             TEXT    NOT NULL DEFAULT '',
  banner_url             TEXT    NOT NULL DEFAULT '',
  bio                    TEXT    NOT NULL DEFAULT '',
  pronouns               TEXT    NOT NULL DEFAULT '',
  accent_color           TEXT    NOT NULL DEFAULT '',
  primary_color          TEXT    NOT NULL DEFAULT '',
  secondary_color        TEXT    NOT NULL DEFAULT '',
  -- "YYYY-MM-DD" (or "--MM-DD" without a year); shown to others only when public.
  birthday               TEXT,
  birthday_public        INTEGER NOT NULL DEFAULT 0 CHECK (birthday_public IN (0, 1)),
  profile_effect_url     TEXT    NOT NULL DEFAULT '',
  profile_effect_opacity REAL,
  -- JSON list of {platform, url}.
  social_links           TEXT    NOT NULL DEFAULT '[]',
  updated_at             INTEGER NOT NULL
);

-- A member's avatar in one server ("" = the account's own).
ALTER TABLE server_members ADD COLUMN server_avatar_url TEXT NOT NULL DEFAULT '';

-- The status a user chose (online, idle, dnd, invisible) with its text and emoji, and when they
-- were last connected. Whether they are connected at all is the realtime server's knowledge.
CREATE TABLE user_presence (
  user_id      TEXT    PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  status_type  TEXT    NOT NULL DEFAULT 'online' CHECK (status_type IN ('online', 'idle', 'dnd', 'invisible')),
  status_text  TEXT    NOT NULL DEFAULT '',
  status_emoji TEXT    NOT NULL DEFAULT '',
  last_seen_at INTEGER
);

CREATE TABLE friend_requests (
  id          TEXT    PRIMARY KEY,
  sender_id   TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  receiver_id TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  message     TEXT    NOT NULL DEFAULT '',
  created_at  INTEGER NOT NULL
);
CREATE UNIQUE INDEX friend_requests_pair ON friend_requests (sender_id, receiver_id);
CREATE INDEX friend_requests_receiver ON friend_requests (receiver_id, created_at);

-- One row per pair of friends, user_a < user_b.
CREATE TABLE friendships (
  id         TEXT    PRIMARY KEY,
  user_a     TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  user_b     TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  CHECK (user_a < user_b)
);
CREATE UNIQUE INDEX friendships_pair ON friendships (user_a, user_b);
CREATE INDEX friendships_user_b ON friendships (user_b);

CREATE TABLE user_blocks (
  blocker_id TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  blocked_id TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (blocker_id, blocked_id)
);
CREATE INDEX user_blocks_blocked ON user_blocks (blocked_id);

-- A user's private note about another user.
CREATE TABLE user_notes (
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  target_id  TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  note       TEXT    NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, target_id)
);

-- Bookmarks: a copy of the message as it was when saved, so the list survives its deletion.
CREATE TABLE saved_messages (
  user_id       TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  message_id    TEXT    NOT NULL,
  server_id     TEXT,
  channel_id    TEXT,
  -- The other user of a direct message's conversation.
  other_user_id TEXT,
  content       TEXT    NOT NULL DEFAULT '',
  author_id     TEXT,
  author_name   TEXT    NOT NULL DEFAULT '',
  author_avatar TEXT    NOT NULL DEFAULT '',
  attachments   TEXT    NOT NULL DEFAULT '[]',
  message_created_at INTEGER,
  saved_at      INTEGER NOT NULL,
  PRIMARY KEY (user_id, message_id)
);
CREATE INDEX saved_messages_user_time ON saved_messages (user_id, saved_at, message_id);

-- Account-wide notification settings; no row = the defaults.
CREATE TABLE notification_preferences (
  user_id           TEXT    PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  global_muted      INTEGER NOT NULL DEFAULT 0 CHECK (global_muted IN (0, 1)),
  mobile_push       INTEGER NOT NULL DEFAULT 1 CHECK (mobile_push IN (0, 1)),
  suppress_everyone INTEGER NOT NULL DEFAULT 0 CHECK (suppress_everyone IN (0, 1)),
  suppress_roles    INTEGER NOT NULL DEFAULT 0 CHECK (suppress_roles IN (0, 1)),
  call_permission   TEXT    NOT NULL DEFAULT 'friends_only' CHECK (call_permission IN ('friends_only', 'nobody')),
  dm_privacy        TEXT    NOT NULL DEFAULT 'friends_only'
                    CHECK (dm_privacy IN ('friends_only', 'server_members', 'everyone')),
  updated_at        INTEGER NOT NULL
);

-- A user's level and mute for one server or channel. level NULL = not set (a channel inherits);
-- muted_until NULL = not muted. Rows go with the server or channel.
CREATE TABLE server_notification_settings (
  user_id     TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  server_id   TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  level       TEXT    CHECK (level IN ('all', 'mentions', 'nothing')),
  muted_until INTEGER,
  PRIMARY KEY (user_id, server_id)
);
CREATE TABLE channel_notification_settings (
  user_id     TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  channel_id  TEXT    NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
  level       TEXT    CHECK (level IN ('all', 'mentions', 'nothing')),
  muted_until INTEGER,
  PRIMARY KEY (user_id, channel_id)
);

-- What a server's administrators chose for members who chose nothing themselves.
CREATE TABLE server_notification_defaults (
  server_id         TEXT    PRIMARY KEY REFERENCES servers (id) ON DELETE CASCADE,
  default_level     TEXT    CHECK (default_level IN ('all', 'mentions', 'nothing')),
  suppress_everyone INTEGER NOT NULL DEFAULT 0 CHECK (suppress_everyone IN (0, 1)),
  suppress_roles    INTEGER NOT NULL DEFAULT 0 CHECK (suppress_roles IN (0, 1)),
  updated_at        INTEGER NOT NULL
);

-- The notification inbox: mentions, replies and friend events. An entry goes with its message.
CREATE TABLE inbox_entries (
  id         TEXT    PRIMARY KEY,
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  type       TEXT    NOT NULL,
  title      TEXT    NOT NULL DEFAULT '',
  body       TEXT    NOT NULL DEFAULT '',
  sender_id  TEXT    REFERENCES users (id) ON DELETE SET NULL,
  server_id  TEXT    REFERENCES servers (id) ON DELETE CASCADE,
  channel_id TEXT    REFERENCES channels (id) ON DELETE CASCADE,
  message_id TEXT    REFERENCES messages (id) ON DELETE CASCADE,
  thread_id  TEXT,
  created_at INTEGER NOT NULL,
  read_at    INTEGER
);
CREATE INDEX inbox_entries_user_time ON inbox_entries (user_id, created_at, id);
CREATE INDEX inbox_entries_message ON inbox_entries (message_id) WHERE message_id IS NOT NULL;

-- When the user last opened the inbox: the badge counts unread entries that came after it.
CREATE TABLE inbox_seen (
  user_id TEXT    PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  seen_at INTEGER NOT NULL
);
