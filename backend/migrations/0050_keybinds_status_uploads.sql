-- Per-user settings that follow the account between devices (keybind overrides, the chosen
-- presence status with its custom text), and the files users upload.

-- The user's keybind overrides as the client keeps them: a JSON object from action id to a key
-- combination, or to null for an action the user unbound.
CREATE TABLE user_keybinds (
  user_id    TEXT    PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  overrides  TEXT    NOT NULL DEFAULT '{}',
  updated_at INTEGER NOT NULL
);

-- The status the user picked and the custom text and emoji shown beside their name. No row:
-- "online" without text.
CREATE TABLE user_custom_status (
  user_id      TEXT    PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  status_type  TEXT    NOT NULL DEFAULT 'online' CHECK (status_type IN ('online', 'idle', 'dnd', 'invisible')),
  status_text  TEXT    NOT NULL DEFAULT '',
  status_emoji TEXT    NOT NULL DEFAULT '',
  updated_at   INTEGER NOT NULL
);

-- Uploaded files. The file lives at <data>/uploads/<area>/<stored_name>; stored_name is random
-- and chosen by the server (never by the uploader) and is the last part of the file's URL.
-- content_type is what the server recognised from the bytes; filename is the uploader's name
-- for it, kept for display and downloads only. The server, channel or recipient say where it
-- was uploaded to (kept as plain ids: the file outlives them like the messages that link it).
CREATE TABLE uploads (
  id           TEXT    PRIMARY KEY,
  area         TEXT    NOT NULL CHECK (area IN ('channels', 'dm', 'servers')),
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
CREATE UNIQUE INDEX uploads_stored_name ON uploads (area, stored_name);
CREATE INDEX uploads_uploader ON uploads (uploader_id, created_at);
