-- The chosen status and its text live with presence (user_presence); this earlier table is unused.
DROP TABLE IF EXISTS user_custom_status;
