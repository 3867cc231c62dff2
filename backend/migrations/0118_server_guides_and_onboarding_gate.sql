-- A server's guide: its welcome heading and text and the channels a new member should open first
-- (resources: a JSON list of {id, channel_id, title, description, emoji}). No row = no guide.
CREATE TABLE server_guides (
  server_id     TEXT    PRIMARY KEY REFERENCES servers (id) ON DELETE CASCADE,
  enabled       INTEGER NOT NULL DEFAULT 1,
  welcome_title TEXT    NOT NULL DEFAULT '',
  welcome_body  TEXT    NOT NULL DEFAULT '',
  resources     TEXT    NOT NULL DEFAULT '[]',
  updated_by    TEXT    REFERENCES users (id) ON DELETE SET NULL,
  updated_at    INTEGER NOT NULL
);

-- Accounts made while the onboarding gate was on see the onboarding page until they complete it.
ALTER TABLE users ADD COLUMN onboarding_pending INTEGER NOT NULL DEFAULT 0;
