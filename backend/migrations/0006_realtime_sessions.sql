-- Realtime sessions and their resume buffers. A realtime session is one socket's numbered event
-- stream; it outlives the socket for a while (and a restart of the back end), so a client that
-- reconnects can resume it and receive the events it missed, in order, with their numbers.

CREATE TABLE realtime_sessions (
  id              TEXT    PRIMARY KEY,
  user_id         TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  -- The sign-in session whose access token opened it; ends with it.
  auth_session_id TEXT    NOT NULL REFERENCES sessions (id) ON DELETE CASCADE,
  -- Highest _seq handed out so far (recorded or not).
  last_seq        INTEGER NOT NULL DEFAULT 0,
  -- Highest _seq dropped from the buffer by its size or age limit: a resume from below it
  -- cannot be served and gets a full sync instead.
  trimmed_through INTEGER NOT NULL DEFAULT 0,
  created_at      INTEGER NOT NULL,
  -- NULL while a socket holds it; otherwise when the last one went away.
  disconnected_at INTEGER
);
CREATE INDEX realtime_sessions_user ON realtime_sessions (user_id);
CREATE INDEX realtime_sessions_auth ON realtime_sessions (auth_session_id);

-- Events published to a realtime session, kept for resume: the payload as published (JSON); its
-- _seq is the row's seq. One publication to several sessions shares its event_id, so a resume
-- can leave out what the resuming socket already received live.
CREATE TABLE realtime_events (
  session_id TEXT    NOT NULL REFERENCES realtime_sessions (id) ON DELETE CASCADE,
  seq        INTEGER NOT NULL,
  event_id   TEXT    NOT NULL,
  event      TEXT    NOT NULL,
  payload    TEXT    NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (session_id, seq)
) WITHOUT ROWID;
CREATE INDEX realtime_events_age ON realtime_events (created_at);
