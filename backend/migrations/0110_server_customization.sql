-- How a server paints the three panels of its view (channel list, chat, member list) for every
-- member: a colour, a linear gradient (wins over the colour) and an image with its opacity per
-- panel. Empty text means none. Values are checked by the route's grammar before they land here,
-- because every member's client paints them. One row per server, only once it was changed.
CREATE TABLE server_customization (
  server_id                TEXT    PRIMARY KEY REFERENCES servers (id) ON DELETE CASCADE,
  sidebar_bg_color         TEXT    NOT NULL DEFAULT '',
  sidebar_bg_gradient      TEXT    NOT NULL DEFAULT '',
  sidebar_image_url        TEXT    NOT NULL DEFAULT '',
  sidebar_image_opacity    REAL    NOT NULL DEFAULT 1,
  chat_bg_color            TEXT    NOT NULL DEFAULT '',
  chat_bg_gradient         TEXT    NOT NULL DEFAULT '',
  chat_image_url           TEXT    NOT NULL DEFAULT '',
  chat_image_opacity       REAL    NOT NULL DEFAULT 1,
  memberlist_bg_color      TEXT    NOT NULL DEFAULT '',
  memberlist_bg_gradient   TEXT    NOT NULL DEFAULT '',
  memberlist_image_url     TEXT    NOT NULL DEFAULT '',
  memberlist_image_opacity REAL    NOT NULL DEFAULT 1,
  updated_at               INTEGER NOT NULL
);
