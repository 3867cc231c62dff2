-- Accounts and sign-in: account state, lockout, second factor and deletion on users; sessions
-- with their rotating refresh tokens; one-time e-mail tokens; recovery codes. Every token and
-- code is stored as a SHA-256 digest, never as the value the user holds.

-- active | pending_review (signed in, waiting for an operator) | disabled | deleted (anonymised)
ALTER TABLE users ADD COLUMN account_state TEXT NOT NULL DEFAULT 'active'
  CHECK (account_state IN ('active', 'pending_review', 'disabled', 'deleted'));
-- Why a disabled account is disabled ("underage", "banned", ...), shown to its owner.
ALTER TABLE users ADD COLUMN disabled_reason TEXT;
-- Set when the platform's operators removed the account; other users still see its messages.
ALTER TABLE users ADD COLUMN banned_at INTEGER;
ALTER TABLE users ADD COLUMN birth_year INTEGER;
ALTER TABLE users ADD COLUMN feature_tour_pending INTEGER NOT NULL DEFAULT 0
  CHECK (feature_tour_pending IN (0, 1));
ALTER TABLE users ADD COLUMN failed_logins INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN locked_until INTEGER;
-- Authenticator secret, encrypted with the server's secrets key; pending = enrolment not confirmed.
ALTER TABLE users ADD COLUMN totp_secret TEXT;
ALTER TABLE users ADD COLUMN totp_pending_secret TEXT;
-- The last time step whose code was accepted: a code is never accepted twice.
ALTER TABLE users ADD COLUMN totp_last_step INTEGER;
ALTER TABLE users ADD COLUMN deletion_requested_at INTEGER;
ALTER TABLE users ADD COLUMN hard_delete_at INTEGER;
ALTER TABLE users ADD COLUMN deletion_reason TEXT;
CREATE INDEX users_hard_delete_at ON users (hard_delete_at) WHERE hard_delete_at IS NOT NULL;

-- One signed-in device. aal2 when the sign-in used a second factor.
CREATE TABLE sessions (
  id             TEXT    PRIMARY KEY,
  user_id        TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  aal            TEXT    NOT NULL CHECK (aal IN ('aal1', 'aal2')),
  user_agent     TEXT    NOT NULL DEFAULT '',
  ip_address     TEXT    NOT NULL DEFAULT '',
  country        TEXT    NOT NULL DEFAULT '',
  created_at     INTEGER NOT NULL,
  last_active_at INTEGER NOT NULL,
  revoked_at     INTEGER,
  revoked_reason TEXT
);
CREATE INDEX sessions_user ON sessions (user_id, revoked_at);

-- Refresh tokens of a session. The current one has rotated_at NULL; rotated ones are kept until
-- they expire so that a replay of an old token is recognised (and revokes the session).
CREATE TABLE refresh_tokens (
  token_hash TEXT    PRIMARY KEY,
  session_id TEXT    NOT NULL REFERENCES sessions (id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  rotated_at INTEGER
);
CREATE INDEX refresh_tokens_session ON refresh_tokens (session_id, rotated_at);

-- Links sent by e-mail (verify_email, reset_password) and the restore token of a sign-in to an
-- account pending deletion. `email` is the address the token was sent to; `aal` what the sign-in
-- that produced a restore token proved.
CREATE TABLE account_tokens (
  token_hash TEXT    PRIMARY KEY,
  purpose    TEXT    NOT NULL CHECK (purpose IN ('verify_email', 'reset_password', 'restore_account')),
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  email      TEXT    NOT NULL,
  aal        TEXT,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at    INTEGER
);
CREATE INDEX account_tokens_user ON account_tokens (user_id, purpose);

CREATE TABLE recovery_codes (
  user_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  code_hash  TEXT    NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, code_hash)
);
