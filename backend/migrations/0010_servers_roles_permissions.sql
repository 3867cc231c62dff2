-- Servers in full: their settings, categories, roles with their permission sets, members' roles,
-- channel and category permission overwrites, additional admins, bans and tag definitions.
-- Permission sets are 64-bit bit sets stored as decimal text (SQLite integers are signed).

ALTER TABLE servers ADD COLUMN description TEXT NOT NULL DEFAULT '';
ALTER TABLE servers ADD COLUMN type TEXT NOT NULL DEFAULT 'public' CHECK (type IN ('public', 'private'));
ALTER TABLE servers ADD COLUMN banner_url TEXT NOT NULL DEFAULT '';
-- Discovery category and tags (a JSON array of texts).
ALTER TABLE servers ADD COLUMN category TEXT NOT NULL DEFAULT '';
ALTER TABLE servers ADD COLUMN tags TEXT NOT NULL DEFAULT '[]';
ALTER TABLE servers ADD COLUMN default_channel_id TEXT;
ALTER TABLE servers ADD COLUMN invite_code TEXT;
ALTER TABLE servers ADD COLUMN invite_code_expires INTEGER;
ALTER TABLE servers ADD COLUMN screening_enabled INTEGER NOT NULL DEFAULT 0 CHECK (screening_enabled IN (0, 1));
ALTER TABLE servers ADD COLUMN screening_rules TEXT NOT NULL DEFAULT '';
ALTER TABLE servers ADD COLUMN screening_terms TEXT NOT NULL DEFAULT '';
ALTER TABLE servers ADD COLUMN screening_require_approval INTEGER NOT NULL DEFAULT 0
  CHECK (screening_require_approval IN (0, 1));
ALTER TABLE servers ADD COLUMN verification_level INTEGER NOT NULL DEFAULT 0;
ALTER TABLE servers ADD COLUMN explicit_content_filter INTEGER NOT NULL DEFAULT 0;
ALTER TABLE servers ADD COLUMN public_summary TEXT NOT NULL DEFAULT '';
ALTER TABLE servers ADD COLUMN allow_indexing INTEGER NOT NULL DEFAULT 0 CHECK (allow_indexing IN (0, 1));
ALTER TABLE servers ADD COLUMN lockdown_until INTEGER;
ALTER TABLE servers ADD COLUMN lockdown_reason TEXT NOT NULL DEFAULT '';
CREATE UNIQUE INDEX servers_invite_code ON servers (invite_code) WHERE invite_code IS NOT NULL;

CREATE TABLE categories (
  id           TEXT    PRIMARY KEY,
  server_id    TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  name         TEXT    NOT NULL,
  emoji        TEXT    NOT NULL DEFAULT '',
  color        TEXT    NOT NULL DEFAULT '',
  position     INTEGER NOT NULL DEFAULT 0,
  is_collapsed INTEGER NOT NULL DEFAULT 0 CHECK (is_collapsed IN (0, 1)),
  created_at   INTEGER NOT NULL,
  updated_at   INTEGER NOT NULL
);
CREATE INDEX categories_server ON categories (server_id, position);

-- Channel kinds: text, announcement, voice, video, threads, tasks, calendar, game.
ALTER TABLE channels ADD COLUMN category_id TEXT REFERENCES categories (id) ON DELETE SET NULL;
ALTER TABLE channels ADD COLUMN description TEXT NOT NULL DEFAULT '';
ALTER TABLE channels ADD COLUMN is_locked INTEGER NOT NULL DEFAULT 0 CHECK (is_locked IN (0, 1));
ALTER TABLE channels ADD COLUMN is_nsfw INTEGER NOT NULL DEFAULT 0 CHECK (is_nsfw IN (0, 1));
ALTER TABLE channels ADD COLUMN terms_required INTEGER NOT NULL DEFAULT 0 CHECK (terms_required IN (0, 1));
ALTER TABLE channels ADD COLUMN terms_text TEXT NOT NULL DEFAULT '';
ALTER TABLE channels ADD COLUMN slow_mode_seconds INTEGER NOT NULL DEFAULT 0;
ALTER TABLE channels ADD COLUMN user_limit INTEGER NOT NULL DEFAULT 0;
ALTER TABLE channels ADD COLUMN bitrate INTEGER;
-- A private channel is one whose "@everyone" overwrite denies viewing; allowed_users (a JSON array
-- of user ids) are the members given a viewing overwrite through the channel editor.
ALTER TABLE channels ADD COLUMN is_private INTEGER NOT NULL DEFAULT 0 CHECK (is_private IN (0, 1));
ALTER TABLE channels ADD COLUMN allowed_users TEXT NOT NULL DEFAULT '[]';
CREATE INDEX channels_category ON channels (category_id);

-- Role ids are unique per server; "@everyone" is the id of every server's base role.
CREATE TABLE roles (
  server_id   TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  id          TEXT    NOT NULL,
  name        TEXT    NOT NULL,
  color       TEXT    NOT NULL DEFAULT '',
  position    INTEGER NOT NULL DEFAULT 0,
  permissions TEXT    NOT NULL DEFAULT '0',
  hoist       INTEGER NOT NULL DEFAULT 0 CHECK (hoist IN (0, 1)),
  mentionable INTEGER NOT NULL DEFAULT 0 CHECK (mentionable IN (0, 1)),
  is_default  INTEGER NOT NULL DEFAULT 0 CHECK (is_default IN (0, 1)),
  created_at  INTEGER NOT NULL,
  updated_at  INTEGER NOT NULL,
  PRIMARY KEY (server_id, id)
);

CREATE TABLE member_roles (
  server_id TEXT NOT NULL,
  user_id   TEXT NOT NULL,
  role_id   TEXT NOT NULL,
  PRIMARY KEY (server_id, user_id, role_id),
  FOREIGN KEY (server_id, user_id) REFERENCES server_members (server_id, user_id) ON DELETE CASCADE,
  FOREIGN KEY (server_id, role_id) REFERENCES roles (server_id, id) ON DELETE CASCADE
);
CREATE INDEX member_roles_role ON member_roles (server_id, role_id);

-- target_type "role" (a role id or "@everyone") or "user" (a user id, member or not).
CREATE TABLE channel_overwrites (
  channel_id  TEXT NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
  target_type TEXT NOT NULL CHECK (target_type IN ('role', 'user')),
  target_id   TEXT NOT NULL,
  allow       TEXT NOT NULL DEFAULT '0',
  deny        TEXT NOT NULL DEFAULT '0',
  PRIMARY KEY (channel_id, target_type, target_id)
);

-- A category's overwrites are copied into the channels that follow it.
CREATE TABLE category_overwrites (
  category_id TEXT NOT NULL REFERENCES categories (id) ON DELETE CASCADE,
  target_type TEXT NOT NULL CHECK (target_type IN ('role', 'user')),
  target_id   TEXT NOT NULL,
  allow       TEXT NOT NULL DEFAULT '0',
  deny        TEXT NOT NULL DEFAULT '0',
  PRIMARY KEY (category_id, target_type, target_id)
);

CREATE TABLE server_admins (
  server_id  TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (server_id, user_id)
);

CREATE TABLE server_bans (
  server_id  TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  banned_by  TEXT    REFERENCES users (id) ON DELETE SET NULL,
  reason     TEXT    NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  PRIMARY KEY (server_id, user_id)
);

CREATE TABLE server_tags (
  id         TEXT    PRIMARY KEY,
  server_id  TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  name       TEXT    NOT NULL,
  color      TEXT    NOT NULL DEFAULT '',
  emoji      TEXT    NOT NULL DEFAULT '',
  icon_url   TEXT    NOT NULL DEFAULT '',
  position   INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX server_tags_server ON server_tags (server_id, position);

-- The tag a member shows in this server.
ALTER TABLE server_members ADD COLUMN server_tag_id TEXT REFERENCES server_tags (id) ON DELETE SET NULL;

-- Servers made before this change get their base role with the default set and a default channel.
INSERT INTO roles (server_id, id, name, position, permissions, is_default, created_at, updated_at)
  SELECT id, '@everyone', '@everyone', 0, '70525563138817', 1, created_at, updated_at FROM servers;
UPDATE servers SET default_channel_id = (
  SELECT c.id FROM channels c WHERE c.server_id = servers.id ORDER BY c.position, c.id LIMIT 1
);
