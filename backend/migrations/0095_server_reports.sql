-- Reports members send to the moderators of a server, about a user or about one message. A message
-- report keeps a copy of the message as it was when reported (`message_snapshot`, JSON of the
-- message record), so the queue still shows it after an edit or a deletion.

CREATE TABLE server_reports (
  id               TEXT    PRIMARY KEY,
  server_id        TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  reporter_id      TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  type             TEXT    NOT NULL CHECK (type IN ('user', 'message')),
  target_user_id   TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  message_id       TEXT,
  channel_id       TEXT,
  reason           TEXT    NOT NULL,
  description      TEXT    NOT NULL DEFAULT '',
  message_snapshot TEXT,
  status           TEXT    NOT NULL DEFAULT 'open',
  created_at       INTEGER NOT NULL
);
CREATE INDEX server_reports_queue ON server_reports (server_id, status, created_at);
