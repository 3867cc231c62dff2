-- Membership screening and the join log.
--
-- A member who joined while the server's screening was in effect has a row here until they are
-- through: pending_acceptance (has not accepted the rules yet) or pending_approval (accepted, an
-- admin still has to let them in). No row means accepted. The row goes with the membership.
CREATE TABLE server_screening (
  server_id   TEXT    NOT NULL,
  user_id     TEXT    NOT NULL,
  status      TEXT    NOT NULL CHECK (status IN ('pending_acceptance', 'pending_approval')),
  created_at  INTEGER NOT NULL,
  accepted_at INTEGER,
  PRIMARY KEY (server_id, user_id),
  FOREIGN KEY (server_id, user_id) REFERENCES server_members (server_id, user_id) ON DELETE CASCADE
);
CREATE INDEX server_screening_status ON server_screening (server_id, status, accepted_at);

-- Every join, kept for the daily join budget (leaving and joining again still counts).
CREATE TABLE server_joins (
  user_id   TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  server_id TEXT    NOT NULL,
  joined_at INTEGER NOT NULL
);
CREATE INDEX server_joins_user ON server_joins (user_id, joined_at);
