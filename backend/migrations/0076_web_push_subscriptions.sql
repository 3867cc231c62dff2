-- Web push: each browser's push subscription, owned by the user who registered it last. The
-- endpoint is unique: a browser registered again (after another account signed in there) moves
-- to the new owner instead of notifying both.
CREATE TABLE push_subscriptions (
  id          TEXT    PRIMARY KEY,
  user_id     TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  endpoint    TEXT    NOT NULL UNIQUE,
  p256dh_key  TEXT    NOT NULL,
  auth_key    TEXT    NOT NULL,
  user_agent  TEXT    NOT NULL DEFAULT '',
  created_at  INTEGER NOT NULL,
  updated_at  INTEGER NOT NULL
);
CREATE INDEX push_subscriptions_user ON push_subscriptions (user_id);
