-- Custom emoji and stickers of servers, and users' personal emoji. Their files are uploads in the
-- new "expressions" area (the uploads table is rebuilt to take it); each row names its upload.
-- Names are not unique: the client tells emoji apart by id.

CREATE TABLE uploads_new (
  id           TEXT    PRIMARY KEY,
  area         TEXT    NOT NULL CHECK (area IN ('channels', 'dm', 'servers', 'expressions')),
  stored_name  TEXT    NOT NULL,
  uploader_id  TEXT    REFERENCES users (id) ON DELETE SET NULL,
  server_id    TEXT,
  channel_id   TEXT,
  recipient_id TEXT,
  content_type TEXT    NOT NULL,
  size         INTEGER NOT NULL,
  filename     TEXT    NOT NULL,
  width        INTEGER,
  height       INTEGER,
  created_at   INTEGER NOT NULL
);
INSERT INTO uploads_new SELECT id, area, stored_name, uploader_id, server_id, channel_id, recipient_id, content_type,
  size, filename, width, height, created_at FROM uploads;
DROP TABLE uploads;
ALTER TABLE uploads_new RENAME TO uploads;
CREATE UNIQUE INDEX uploads_stored_name ON uploads (area, stored_name);
CREATE INDEX uploads_uploader ON uploads (uploader_id, created_at);

CREATE TABLE server_emojis (
  id         TEXT    PRIMARY KEY,
  server_id  TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  name       TEXT    NOT NULL,
  upload_id  TEXT    NOT NULL REFERENCES uploads (id),
  animated   INTEGER NOT NULL CHECK (animated IN (0, 1)),
  creator_id TEXT    REFERENCES users (id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX server_emojis_server ON server_emojis (server_id, created_at);

CREATE TABLE server_stickers (
  id          TEXT    PRIMARY KEY,
  server_id   TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  name        TEXT    NOT NULL,
  description TEXT    NOT NULL DEFAULT '',
  tags        TEXT    NOT NULL DEFAULT '',
  upload_id   TEXT    NOT NULL REFERENCES uploads (id),
  -- "png", "apng", "gif", "webp" or "lottie"
  format      TEXT    NOT NULL,
  uploader_id TEXT    REFERENCES users (id) ON DELETE SET NULL,
  created_at  INTEGER NOT NULL
);
CREATE INDEX server_stickers_server ON server_stickers (server_id, created_at);

CREATE TABLE user_emojis (
  id         TEXT    PRIMARY KEY,
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  name       TEXT    NOT NULL,
  upload_id  TEXT    NOT NULL REFERENCES uploads (id),
  animated   INTEGER NOT NULL CHECK (animated IN (0, 1)),
  created_at INTEGER NOT NULL
);
CREATE INDEX user_emojis_user ON user_emojis (user_id, created_at);
