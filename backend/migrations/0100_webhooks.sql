-- Webhooks: a name and a channel a service posts into through a secret link. Each webhook posts
-- as its own user row (no e-mail, no usable password, never a member), so its messages travel the
-- ordinary message path. The secret itself is never stored in clear: token_hash (SHA-256, hex)
-- checks a post, token_sealed (AES-256-GCM under the server's secrets key) gives the link back to
-- the members who manage webhooks.
CREATE TABLE webhooks (
  id           TEXT    PRIMARY KEY,
  server_id    TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  channel_id   TEXT    NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
  user_id      TEXT    NOT NULL REFERENCES users (id),
  name         TEXT    NOT NULL,
  token_hash   TEXT    NOT NULL,
  token_sealed TEXT    NOT NULL,
  created_by   TEXT    REFERENCES users (id) ON DELETE SET NULL,
  created_at   INTEGER NOT NULL,
  updated_at   INTEGER NOT NULL
);
CREATE INDEX webhooks_server ON webhooks (server_id, created_at);
