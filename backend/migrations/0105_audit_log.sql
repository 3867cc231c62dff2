-- The server's audit log: one row per administrative change, written by every route that makes
-- one (recordAuditEntry in domain/audit.ts). changes holds a JSON list of {key, old_value,
-- new_value}; details a JSON object or text. Rows go with their server.
CREATE TABLE audit_log (
  id          TEXT    PRIMARY KEY,
  server_id   TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  actor_id    TEXT    REFERENCES users (id) ON DELETE SET NULL,
  action      TEXT    NOT NULL,
  target_type TEXT,
  target_id   TEXT,
  target_name TEXT,
  reason      TEXT,
  changes     TEXT,
  details     TEXT,
  created_at  INTEGER NOT NULL
);
CREATE INDEX audit_log_server_time ON audit_log (server_id, created_at DESC);
