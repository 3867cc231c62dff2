-- Events of calendar channels and the people taking part in them.

-- Times are milliseconds since the epoch (UTC); the wire carries them as ISO texts.
-- recurrence_pattern and reminders keep the client's values as JSON text (NULL / '[]' when unset).
-- max_participants NULL means no limit. creator_id decides who may edit besides the moderators,
-- so it always comes from the signed-in user who made the event.
CREATE TABLE calendar_events (
  id                 TEXT    PRIMARY KEY,
  server_id          TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  channel_id         TEXT    NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
  creator_id         TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  title              TEXT    NOT NULL,
  description        TEXT    NOT NULL DEFAULT '',
  location           TEXT    NOT NULL DEFAULT '',
  color              TEXT    NOT NULL DEFAULT '#4F46E5',
  type               TEXT,
  start_time         INTEGER NOT NULL,
  end_time           INTEGER NOT NULL CHECK (end_time >= start_time),
  all_day            INTEGER NOT NULL DEFAULT 0 CHECK (all_day IN (0, 1)),
  is_recurring       INTEGER NOT NULL DEFAULT 0 CHECK (is_recurring IN (0, 1)),
  recurrence_pattern TEXT,
  reminders          TEXT    NOT NULL DEFAULT '[]',
  max_participants   INTEGER CHECK (max_participants IS NULL OR max_participants >= 1),
  created_at         INTEGER NOT NULL,
  updated_at         INTEGER NOT NULL
);
CREATE INDEX calendar_events_channel_time ON calendar_events (channel_id, start_time);
CREATE INDEX calendar_events_server_time ON calendar_events (server_id, start_time);

-- role: 'creator' for the event's host, 'participant' for everyone else.
-- status: the participant's answer to the invitation.
CREATE TABLE calendar_participants (
  event_id  TEXT    NOT NULL REFERENCES calendar_events (id) ON DELETE CASCADE,
  user_id   TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  role      TEXT    NOT NULL CHECK (role IN ('creator', 'participant')),
  status    TEXT    NOT NULL CHECK (status IN ('accepted', 'declined', 'pending')),
  joined_at INTEGER NOT NULL,
  PRIMARY KEY (event_id, user_id)
);
CREATE INDEX calendar_participants_user ON calendar_participants (user_id);
