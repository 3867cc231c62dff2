-- Direct calls: who started it, whom it rings, and how it ended. A member row per user of the call:
-- "ringing" until they answer, then "joined", "left", "declined" or "ignored".
CREATE TABLE calls (
  id           TEXT    PRIMARY KEY,
  call_type    TEXT    NOT NULL,
  initiator_id TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  recipient_id TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  status       TEXT    NOT NULL,
  is_video     INTEGER NOT NULL DEFAULT 0,
  created_at   INTEGER NOT NULL,
  ended_at     INTEGER,
  end_reason   TEXT
);
CREATE INDEX calls_initiator ON calls (initiator_id, status);
CREATE INDEX calls_recipient ON calls (recipient_id, status);

CREATE TABLE call_members (
  call_id   TEXT    NOT NULL REFERENCES calls (id) ON DELETE CASCADE,
  user_id   TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  state     TEXT    NOT NULL,
  joined_at INTEGER,
  PRIMARY KEY (call_id, user_id)
);
