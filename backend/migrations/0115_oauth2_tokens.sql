-- Access tokens an OAuth2 client got by exchanging an authorization code, kept as SHA-256 digests.
CREATE TABLE oauth2_tokens (
  token_hash TEXT    PRIMARY KEY,
  client_id  TEXT    NOT NULL REFERENCES oauth2_clients (id) ON DELETE CASCADE,
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  scopes     TEXT    NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX oauth2_tokens_expiry ON oauth2_tokens (expires_at);
