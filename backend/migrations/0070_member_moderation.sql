-- Member moderation from the profile card: time-outs (the end in ms since the epoch; past or null
-- means none), the moderation log that keeps who did what to whom and why, what a user calls a
-- friend, and reports of users to the platform's safety team.

ALTER TABLE server_members ADD COLUMN timeout_until INTEGER;

-- action: "timeout_added", "timeout_cleared", ... reason as the moderator wrote it (may be "").
CREATE TABLE moderation_log (
  id         TEXT    PRIMARY KEY,
  server_id  TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  actor_id   TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  target_id  TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  action     TEXT    NOT NULL,
  reason     TEXT    NOT NULL DEFAULT '',
  details    TEXT    NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL
);
CREATE INDEX moderation_log_server ON moderation_log (server_id, created_at);

CREATE TABLE friend_nicknames (
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  friend_id  TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  nickname   TEXT    NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, friend_id)
);

CREATE TABLE platform_reports (
  id          TEXT    PRIMARY KEY,
  reporter_id TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  target_id   TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  category    TEXT    NOT NULL,
  description TEXT    NOT NULL DEFAULT '',
  created_at  INTEGER NOT NULL
);
CREATE INDEX platform_reports_target ON platform_reports (target_id, created_at);
