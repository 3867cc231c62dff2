-- Bot accounts, their development tokens and the servers they were added to; OAuth2 clients,
-- their authorization codes and the games an app publishes. Secrets (API keys, development
-- tokens, client secrets, codes) are kept as SHA-256 digests; the API key and the development
-- token are also sealed under the secrets key so their owner can see them again.

CREATE TABLE bot_accounts (
  user_id                TEXT    PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  api_key_hash           TEXT,
  api_key_sealed         TEXT,
  bot_name               TEXT    NOT NULL DEFAULT '',
  bot_description        TEXT    NOT NULL DEFAULT '',
  bot_version            TEXT    NOT NULL DEFAULT '1.0.0',
  bot_website            TEXT    NOT NULL DEFAULT '',
  bot_support_server     TEXT    NOT NULL DEFAULT '',
  bot_dashboard_url      TEXT    NOT NULL DEFAULT '',
  bot_categories         TEXT    NOT NULL DEFAULT '[]',
  bot_public             INTEGER NOT NULL DEFAULT 0 CHECK (bot_public IN (0, 1)),
  bot_developer          TEXT    NOT NULL DEFAULT '',
  requested_permissions  TEXT    NOT NULL DEFAULT '0',
  review_state           TEXT    NOT NULL DEFAULT 'pending' CHECK (review_state IN ('unapplied', 'pending', 'approved', 'rejected')),
  rejection_reason       TEXT,
  official               INTEGER NOT NULL DEFAULT 0 CHECK (official IN (0, 1)),
  created_at             INTEGER NOT NULL,
  updated_at             INTEGER NOT NULL
);
CREATE INDEX bot_accounts_review ON bot_accounts (review_state, bot_public);

CREATE TABLE bot_dev_tokens (
  bot_id       TEXT    PRIMARY KEY REFERENCES bot_accounts (user_id) ON DELETE CASCADE,
  token_hash   TEXT    NOT NULL UNIQUE,
  token_sealed TEXT    NOT NULL,
  created_at   INTEGER NOT NULL,
  expires_at   INTEGER NOT NULL
);

CREATE TABLE server_bots (
  server_id           TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  bot_id              TEXT    NOT NULL REFERENCES bot_accounts (user_id) ON DELETE CASCADE,
  granted_permissions TEXT    NOT NULL DEFAULT '0',
  added_by            TEXT    REFERENCES users (id) ON DELETE SET NULL,
  via_dev_token       INTEGER NOT NULL DEFAULT 0 CHECK (via_dev_token IN (0, 1)),
  created_at          INTEGER NOT NULL,
  PRIMARY KEY (server_id, bot_id)
);
CREATE INDEX server_bots_bot ON server_bots (bot_id);

CREATE TABLE oauth2_clients (
  id                      TEXT    PRIMARY KEY,
  owner_id                TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  name                    TEXT    NOT NULL,
  description             TEXT    NOT NULL DEFAULT '',
  redirect_uris           TEXT    NOT NULL DEFAULT '[]',
  allowed_scopes          TEXT    NOT NULL DEFAULT '["openid"]',
  client_type             TEXT    NOT NULL DEFAULT 'confidential' CHECK (client_type IN ('confidential', 'public')),
  website_url             TEXT    NOT NULL DEFAULT '',
  privacy_policy_url      TEXT    NOT NULL DEFAULT '',
  terms_of_service_url    TEXT    NOT NULL DEFAULT '',
  logo_url                TEXT    NOT NULL DEFAULT '',
  support_email           TEXT    NOT NULL DEFAULT '',
  categories              TEXT    NOT NULL DEFAULT '[]',
  permissions_description TEXT    NOT NULL DEFAULT '',
  developer_email         TEXT    NOT NULL DEFAULT '',
  developer_website       TEXT    NOT NULL DEFAULT '',
  public                  INTEGER NOT NULL DEFAULT 0 CHECK (public IN (0, 1)),
  secret_hash             TEXT    NOT NULL,
  active                  INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
  review_state            TEXT    NOT NULL DEFAULT 'pending' CHECK (review_state IN ('pending', 'approved', 'rejected')),
  verified                INTEGER NOT NULL DEFAULT 0 CHECK (verified IN (0, 1)),
  rejection_reason        TEXT,
  user_count              INTEGER NOT NULL DEFAULT 0,
  created_at              INTEGER NOT NULL,
  updated_at              INTEGER NOT NULL
);
CREATE INDEX oauth2_clients_owner ON oauth2_clients (owner_id, created_at);

CREATE TABLE oauth2_codes (
  code_hash             TEXT    PRIMARY KEY,
  client_id             TEXT    NOT NULL REFERENCES oauth2_clients (id) ON DELETE CASCADE,
  user_id               TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  redirect_uri          TEXT    NOT NULL,
  scopes                TEXT    NOT NULL,
  code_challenge        TEXT,
  code_challenge_method TEXT,
  expires_at            INTEGER NOT NULL,
  used_at               INTEGER
);

CREATE TABLE oauth2_app_games (
  id                   TEXT    PRIMARY KEY,
  client_id            TEXT    NOT NULL REFERENCES oauth2_clients (id) ON DELETE CASCADE,
  name                 TEXT    NOT NULL,
  category             TEXT    NOT NULL DEFAULT '',
  short_description    TEXT    NOT NULL DEFAULT '',
  embed_url            TEXT    NOT NULL,
  icon_url             TEXT    NOT NULL DEFAULT '',
  cover_url            TEXT    NOT NULL DEFAULT '',
  min_players          INTEGER NOT NULL DEFAULT 2,
  max_players          INTEGER NOT NULL DEFAULT 2,
  supports_spectators  INTEGER NOT NULL DEFAULT 0 CHECK (supports_spectators IN (0, 1)),
  created_at           INTEGER NOT NULL,
  updated_at           INTEGER NOT NULL
);
CREATE INDEX oauth2_app_games_client ON oauth2_app_games (client_id, created_at);
