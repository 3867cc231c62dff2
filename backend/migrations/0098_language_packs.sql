-- Community language packs: a pack lays its catalog (JSON object of message id to text) over the
-- built-in catalog of its locale. Only approved packs are browsed and applied; each user has at
-- most one active pack.

CREATE TABLE language_packs (
  pack_id            TEXT    PRIMARY KEY,
  locale             TEXT    NOT NULL,
  locale_name        TEXT    NOT NULL,
  author_id          TEXT    REFERENCES users (id) ON DELETE SET NULL,
  status             TEXT    NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'pending', 'approved', 'rejected')),
  is_official        INTEGER NOT NULL DEFAULT 0 CHECK (is_official IN (0, 1)),
  completion_percent INTEGER NOT NULL DEFAULT 0,
  download_count     INTEGER NOT NULL DEFAULT 0,
  vote_count         INTEGER NOT NULL DEFAULT 0,
  catalog            TEXT    NOT NULL DEFAULT '{}',
  created_at         INTEGER NOT NULL
);
CREATE INDEX language_packs_browse ON language_packs (status, locale);

CREATE TABLE active_language_packs (
  user_id    TEXT    PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  pack_id    TEXT    NOT NULL REFERENCES language_packs (pack_id) ON DELETE CASCADE,
  applied_at INTEGER NOT NULL
);
