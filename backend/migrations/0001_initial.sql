-- Accounts, servers, their members and channels: the first shape of the schema.
-- Ids are opaque decimal strings made by src/db/ids.ts. Times are milliseconds since the Unix
-- epoch (UTC). Booleans are 0/1. Email and username are unique without regard to ASCII case
-- (COLLATE NOCASE, so lookups by either use the index and ignore case too).

CREATE TABLE users (
  id             TEXT    PRIMARY KEY,
  email          TEXT    NOT NULL COLLATE NOCASE,
  username       TEXT    NOT NULL COLLATE NOCASE,
  display_name   TEXT    NOT NULL,
  password_hash  TEXT    NOT NULL,
  email_verified INTEGER NOT NULL DEFAULT 0 CHECK (email_verified IN (0, 1)),
  created_at     INTEGER NOT NULL,
  updated_at     INTEGER NOT NULL
);
CREATE UNIQUE INDEX users_email_unique ON users (email);
CREATE UNIQUE INDEX users_username_unique ON users (username);

CREATE TABLE servers (
  id         TEXT    PRIMARY KEY,
  name       TEXT    NOT NULL,
  owner_id   TEXT    NOT NULL REFERENCES users (id),
  icon_url   TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX servers_owner ON servers (owner_id);

CREATE TABLE server_members (
  server_id TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  user_id   TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  nickname  TEXT,
  joined_at INTEGER NOT NULL,
  PRIMARY KEY (server_id, user_id)
);
CREATE INDEX server_members_user ON server_members (user_id);

-- type: "text", "announcement", "voice", "video", "forum", "task", "calendar", "lounge", ...
-- (left open so that new kinds need no table rebuild).
CREATE TABLE channels (
  id         TEXT    PRIMARY KEY,
  server_id  TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  name       TEXT    NOT NULL,
  type       TEXT    NOT NULL DEFAULT 'text',
  topic      TEXT,
  position   INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX channels_server ON channels (server_id, position);
