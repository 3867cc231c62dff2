-- Reputation points: every award a user received (a one-time rule key once, a daily rule once per
-- award), and whether the user dismissed the getting-started strip.

CREATE TABLE mojo_awards (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  rule_key   TEXT    NOT NULL,
  points     INTEGER NOT NULL,
  awarded_at INTEGER NOT NULL
);
CREATE INDEX mojo_awards_user ON mojo_awards (user_id, awarded_at);

CREATE TABLE mojo_strip_dismissals (
  user_id      TEXT    PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  dismissed_at INTEGER NOT NULL
);
