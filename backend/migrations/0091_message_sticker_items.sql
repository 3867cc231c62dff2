-- The stickers a message carries as sent: server stickers the sender could use and outside
-- stickers from the sticker provider's media host, each as a JSON record taken at send time.
ALTER TABLE messages ADD COLUMN sticker_items TEXT NOT NULL DEFAULT '[]';
