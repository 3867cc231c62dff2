-- A direct call leaves a message in its conversation when it ends: the call's id, how it ended,
-- who started it and how long the two talked, as JSON beside the message type "call".
ALTER TABLE messages ADD COLUMN call_data TEXT;
