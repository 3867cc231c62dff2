-- Full-text search over message text, channel and direct messages alike. The index holds no copy
-- of the text (it reads it from messages by rowid); triggers keep it in step with every insert,
-- edit and delete, so no write path has to remember it. A later rebuild of the messages table
-- must rebuild this index too ("INSERT INTO messages_fts (messages_fts) VALUES ('rebuild')").
CREATE VIRTUAL TABLE messages_fts USING fts5 (
  content,
  content = 'messages',
  content_rowid = 'rowid',
  tokenize = 'unicode61 remove_diacritics 2'
);

INSERT INTO messages_fts (messages_fts) VALUES ('rebuild');

CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages BEGIN
  INSERT INTO messages_fts (rowid, content) VALUES (new.rowid, new.content);
END;

CREATE TRIGGER messages_fts_delete AFTER DELETE ON messages BEGIN
  INSERT INTO messages_fts (messages_fts, rowid, content) VALUES ('delete', old.rowid, old.content);
END;

CREATE TRIGGER messages_fts_update AFTER UPDATE OF content ON messages BEGIN
  INSERT INTO messages_fts (messages_fts, rowid, content) VALUES ('delete', old.rowid, old.content);
  INSERT INTO messages_fts (rowid, content) VALUES (new.rowid, new.content);
END;

-- The newest-first and oldest-first orders of a server's messages.
CREATE INDEX messages_server_time ON messages (server_id, created_at) WHERE server_id IS NOT NULL;
