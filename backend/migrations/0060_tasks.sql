-- Task channels: the tasks of a "tasks" channel, the channel's own task properties, each task's
-- values for them, and the task's shared document.

-- A task. position is a text key ordered as text: a move writes a new key between the keys of
-- its new neighbours, so no other row changes. attachments is a JSON list as the client sent it.
CREATE TABLE tasks (
  id          TEXT    PRIMARY KEY,
  server_id   TEXT    NOT NULL REFERENCES servers (id) ON DELETE CASCADE,
  channel_id  TEXT    NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
  title       TEXT    NOT NULL,
  description TEXT    NOT NULL DEFAULT '',
  status      TEXT    NOT NULL DEFAULT 'todo'
              CHECK (status IN ('backlog', 'todo', 'in_progress', 'review', 'done', 'cancelled')),
  priority    TEXT    NOT NULL DEFAULT 'medium' CHECK (priority IN ('low', 'medium', 'high', 'urgent')),
  due_date    TEXT,
  assignee_id TEXT    REFERENCES users (id) ON DELETE SET NULL,
  created_by  TEXT    REFERENCES users (id) ON DELETE SET NULL,
  attachments TEXT    NOT NULL DEFAULT '[]',
  position    TEXT    NOT NULL,
  created_at  INTEGER NOT NULL,
  updated_at  INTEGER NOT NULL
);
CREATE INDEX tasks_channel ON tasks (channel_id, position);
CREATE INDEX tasks_server ON tasks (server_id, created_at);

-- A custom property of a task channel. config is a JSON object (options, precision).
CREATE TABLE task_properties (
  id         TEXT    PRIMARY KEY,
  channel_id TEXT    NOT NULL REFERENCES channels (id) ON DELETE CASCADE,
  key        TEXT    NOT NULL,
  name       TEXT    NOT NULL,
  type       TEXT    NOT NULL
             CHECK (type IN ('text', 'number', 'select', 'multi_select', 'date', 'person', 'checkbox', 'url', 'relation')),
  required   INTEGER NOT NULL DEFAULT 0,
  config     TEXT    NOT NULL DEFAULT '{}',
  position   INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX task_properties_channel ON task_properties (channel_id, position);

-- One task's value of one custom property, as JSON.
CREATE TABLE task_values (
  task_id     TEXT    NOT NULL REFERENCES tasks (id) ON DELETE CASCADE,
  property_id TEXT    NOT NULL REFERENCES task_properties (id) ON DELETE CASCADE,
  value       TEXT    NOT NULL,
  updated_at  INTEGER NOT NULL,
  PRIMARY KEY (task_id, property_id)
);

-- The task's document: the whole shared state as one update, the editor's last JSON snapshot,
-- and a version that rises with every store.
CREATE TABLE task_docs (
  task_id    TEXT    PRIMARY KEY REFERENCES tasks (id) ON DELETE CASCADE,
  ydoc       BLOB    NOT NULL,
  snapshot   TEXT    NOT NULL DEFAULT '{}',
  version    INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
