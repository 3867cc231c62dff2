-- A server's verification request and its outcome: one row per server once a request was sent.
-- state: "pending" until decided, then "approved" or "rejected" (with the reason shown to the
-- server's managers). A rejected server may ask again, which makes the row pending anew.
CREATE TABLE server_verifications (
  server_id        TEXT    PRIMARY KEY REFERENCES servers (id) ON DELETE CASCADE,
  state            TEXT    NOT NULL CHECK (state IN ('pending', 'approved', 'rejected')),
  reason           TEXT    NOT NULL,
  rejection_reason TEXT,
  requested_by     TEXT    REFERENCES users (id) ON DELETE SET NULL,
  requested_at     INTEGER NOT NULL,
  decided_at       INTEGER
);
