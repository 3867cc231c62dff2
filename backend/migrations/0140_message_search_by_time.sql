-- A second full-text index over message text that answers searches newest or oldest first without
-- reading or sorting every match. Each entry's key (its rowid) is the message's created_at times
-- 2^20 plus a number that tells apart messages of the same millisecond, so the index walks its
-- matches in time order; the place a message belongs to is indexed beside its words (channel_id or
-- conversation_id), so a search narrowed to the places its caller may read is answered by the
-- index alone. Nothing but the keys, the places and the message id is stored: the text stays in
-- messages. Triggers keep it in step with every insert, edit, move and delete, and every existing
-- message is indexed here. A later rebuild of the messages table must fill this index again.
CREATE VIRTUAL TABLE messages_search USING fts5 (
  content,
  channel_id,
  conversation_id,
  message_id UNINDEXED,
  content = '',
  contentless_delete = 1,
  contentless_unindexed = 1,
  tokenize = 'unicode61 remove_diacritics 2'
);

INSERT INTO messages_search (rowid, content, channel_id, conversation_id, message_id)
SELECT CAST(created_at AS INTEGER) * 1048576 + row_number() OVER (PARTITION BY CAST(created_at AS INTEGER) ORDER BY id) - 1,
       content, channel_id, conversation_id, id
FROM messages;

CREATE TRIGGER messages_search_insert AFTER INSERT ON messages BEGIN
  INSERT INTO messages_search (rowid, content, channel_id, conversation_id, message_id)
  VALUES (
    coalesce(
      (SELECT rowid + 1 FROM messages_search
       WHERE rowid BETWEEN CAST(new.created_at AS INTEGER) * 1048576 AND CAST(new.created_at AS INTEGER) * 1048576 + 1048575
       ORDER BY rowid DESC LIMIT 1),
      CAST(new.created_at AS INTEGER) * 1048576),
    new.content, new.channel_id, new.conversation_id, new.id);
END;

CREATE TRIGGER messages_search_delete AFTER DELETE ON messages BEGIN
  DELETE FROM messages_search
  WHERE rowid BETWEEN CAST(old.created_at AS INTEGER) * 1048576 AND CAST(old.created_at AS INTEGER) * 1048576 + 1048575 AND message_id = old.id;
END;

CREATE TRIGGER messages_search_update AFTER UPDATE OF content, channel_id, conversation_id, created_at ON messages BEGIN
  DELETE FROM messages_search
  WHERE rowid BETWEEN CAST(old.created_at AS INTEGER) * 1048576 AND CAST(old.created_at AS INTEGER) * 1048576 + 1048575 AND message_id = old.id;
  INSERT INTO messages_search (rowid, content, channel_id, conversation_id, message_id)
  VALUES (
    coalesce(
      (SELECT rowid + 1 FROM messages_search
       WHERE rowid BETWEEN CAST(new.created_at AS INTEGER) * 1048576 AND CAST(new.created_at AS INTEGER) * 1048576 + 1048575
       ORDER BY rowid DESC LIMIT 1),
      CAST(new.created_at AS INTEGER) * 1048576),
    new.content, new.channel_id, new.conversation_id, new.id);
END;
