// Tasks of "tasks" channels: rows, wire records, paging with filters, ordering keys, the channel's
// custom properties and each task's values for them, and who hears of a change. Reading a channel's
// tasks needs READ_TASKS there, creating CREATE_TASKS, any other change MANAGE_TASKS.
import { isoTime } from "./accounts.js";
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { HttpError } from "../errors.js";
import { hasPermission, type PermissionName } from "./permissions.js";
import { userSummaries, type UserSummary } from "./profiles.js";
import { channelAccess, isMember, memberPermissions, notFound, type ChannelRow, type ServerAccess, type ServerPermissionData } from "./servers.js";

export const TASK_STATUSES = ["backlog", "todo", "in_progress", "review", "done", "cancelled"] as const;
export const TASK_PRIORITIES = ["low", "medium", "high", "urgent"] as const;
export const TASK_PROPERTY_TYPES = ["text", "number", "select", "multi_select", "date", "person", "checkbox", "url", "relation"] as const;
export type TaskPropertyType = (typeof TASK_PROPERTY_TYPES)[number];

export interface TaskRow {
  id: string;
  server_id: string;
  channel_id: string;
  title: string;
  description: string;
  status: string;
  priority: string;
  due_date: string | null;
  assignee_id: string | null;
  created_by: string | null;
  attachments: string;
  position: string;
  created_at: number;
  updated_at: number;
}

export interface TaskPropertyRow {
  id: string;
  channel_id: string;
  key: string;
  name: string;
  type: TaskPropertyType;
  required: 0 | 1;
  config: string;
  position: number;
  created_at: number;
}

const taskNotFound = () => notFound("TASK_NOT_FOUND", "Task not found.");

// --- rights ------------------------------------------------------------------------------------

/** A task channel the user may use with `permission`; a channel of another kind is no task channel. */
export function taskChannelAccess(db: Database, channelId: string, userId: string, permission: PermissionName): { channel: ChannelRow; access: ServerAccess } {
  const found = channelAccess(db, channelId, userId);
  if (found.channel.type !== "tasks") throw new HttpError(400, "NOT_A_TASK_CHANNEL", "Tasks live only in task channels.");
  if (!found.access.can("READ_TASKS", found.channel.id)) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
  if (permission !== "READ_TASKS") found.access.require(permission, found.channel.id);
  return found;
}

/** A task and its channel, for a user holding `permission` there; a task out of sight is not found. */
export function taskAccess(db: Database, taskId: string, userId: string, permission: PermissionName) {
  const task = findTask(db, taskId);
  if (!task) throw taskNotFound();
  try {
    return { task, ...taskChannelAccess(db, task.channel_id, userId, permission) };
  } catch (error) {
    if (error instanceof HttpError && error.statusCode === 404) throw taskNotFound();
    throw error;
  }
}

/** The members who may read the tasks of a channel. */
export function taskReaders(data: ServerPermissionData, channelId: string): string[] {
  return [...data.memberRoles.keys()].filter((userId) => hasPermission(memberPermissions(data, userId, channelId), "READ_TASKS"));
}

/** The task channels of a server that the user may read. */
export function readableTaskChannels(db: Database, access: ServerAccess): string[] {
  const rows = db.prepare("SELECT id FROM channels WHERE server_id = ? AND type = 'tasks'").all(access.server.id) as { id: string }[];
  return rows.map((row) => row.id).filter((id) => access.can("VIEW_CHANNELS", id) && access.can("READ_TASKS", id));
}

// --- rows and records --------------------------------------------------------------------------

export const findTask = (db: Database, id: string) => db.prepare("SELECT * FROM tasks WHERE id = ?").get(id) as TaskRow | undefined;

function parseList(text: string): unknown[] {
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value : [];
  } catch {
    return [];
  }
}

function personRecord(person: UserSummary | undefined) {
  return person ? { id: person.id, name: person.name, username: person.username, avatarUrl: person.avatarUrl } : null;
}

export function taskRecords(db: Database, rows: TaskRow[]) {
  const people = userSummaries(
    db,
    rows.flatMap((row) => [row.assignee_id, row.created_by].filter((id): id is string => id !== null)),
  );
  return rows.map((row) => {
    const creator = row.created_by ? people.get(row.created_by) : undefined;
    return {
      id: row.id,
      serverId: row.server_id,
      channelId: row.channel_id,
      title: row.title,
      description: row.description,
      status: row.status,
      priority: row.priority,
      dueDate: row.due_date,
      assigneeId: row.assignee_id,
      assignee: row.assignee_id ? personRecord(people.get(row.assignee_id)) : null,
      attachments: parseList(row.attachments),
      position: row.position,
      createdBy: row.created_by,
      createdByName: creator?.name ?? "User",
      createdAt: isoTime(row.created_at),
      updatedAt: isoTime(row.updated_at),
    };
  });
}

export const taskRecord = (db: Database, row: TaskRow) => taskRecords(db, [row])[0]!;

// --- ordering keys -----------------------------------------------------------------------------

// Position keys are texts over these digits, compared as text, never ending in "a" (so another key
// always fits between two of them). Letters only: a client sorting them with numeric collation
// gets the same order as plain text order.
const DIGITS = "abcdefghijklmnopqrstuvwxyz";

/** A key after `a` (any key when `a` is empty), kept short for the common append. */
export function keyAfter(a: string): string {
  for (let i = a.length - 1; i >= 0; i--) {
    const digit = DIGITS.indexOf(a[i]!);
    if (digit < DIGITS.length - 1) return a.slice(0, i) + DIGITS[digit + 1];
  }
  return `${a}b`;
}

/** A key strictly between `a` ("" = the start) and `b` (null = the end). */
export function keyBetween(a: string, b: string | null): string {
  if (b === null) return a === "" ? "n" : keyAfter(a);
  if (a >= b) throw new Error(`no key between "${a}" and "${b}"`);
  let n = 0;
  while ((a[n] ?? DIGITS[0]) === b[n]) n++;
  if (n > 0) return b.slice(0, n) + keyBetween(a.slice(n), b.slice(n));
  const low = a === "" ? 0 : DIGITS.indexOf(a[0]!);
  const high = DIGITS.indexOf(b[0]!);
  if (high - low > 1) return DIGITS[Math.round((low + high) / 2)]!;
  if (b.length > 1) return b.slice(0, 1);
  return DIGITS[low]! + keyBetween(a.slice(1), null);
}

// --- reading -----------------------------------------------------------------------------------

export interface TaskQuery {
  channelIds: string[];
  status?: string;
  priority?: string;
  /** A user id, or "unassigned". */
  assignee?: string;
  page: number;
  limit: number;
}

export function listTasks(db: Database, query: TaskQuery): { rows: TaskRow[]; total: number } {
  const where = ["channel_id IN (SELECT value FROM json_each(?))"];
  const params: unknown[] = [JSON.stringify(query.channelIds)];
  if (query.status) {
    where.push("status = ?");
    params.push(query.status);
  }
  if (query.priority) {
    where.push("priority = ?");
    params.push(query.priority);
  }
  if (query.assignee === "unassigned") where.push("assignee_id IS NULL");
  else if (query.assignee) {
    where.push("assignee_id = ?");
    params.push(query.assignee);
  }
  const clause = where.join(" AND ");
  const total = (db.prepare(`SELECT COUNT(*) AS n FROM tasks WHERE ${clause}`).get(...params) as { n: number }).n;
  const rows = db
    .prepare(`SELECT * FROM tasks WHERE ${clause} ORDER BY position, created_at, id LIMIT ? OFFSET ?`)
    .all(...params, query.limit, (query.page - 1) * query.limit) as TaskRow[];
  return { rows, total };
}

// --- writing -----------------------------------------------------------------------------------

export interface TaskFields {
  title: string;
  description: string;
  status: string;
  priority: string;
  dueDate: string | null;
  assigneeId: string | null;
  attachments: unknown[];
}

/** The assignee must belong to the server. */
export function checkAssignee(db: Database, serverId: string, assigneeId: string | null | undefined): void {
  if (assigneeId && !isMember(db, serverId, assigneeId)) {
    throw new HttpError(400, "INVALID_ASSIGNEE", "The assignee must be a member of this server.");
  }
}

export function insertTask(db: Database, channel: ChannelRow, createdBy: string, fields: TaskFields, now: number): TaskRow {
  const last = db.prepare("SELECT MAX(position) AS p FROM tasks WHERE channel_id = ?").get(channel.id) as { p: string | null };
  const id = newId(now);
  db.prepare(
    `INSERT INTO tasks (id, server_id, channel_id, title, description, status, priority, due_date, assignee_id, created_by,
                        attachments, position, created_at, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(
    id,
    channel.server_id,
    channel.id,
    fields.title,
    fields.description,
    fields.status,
    fields.priority,
    fields.dueDate,
    fields.assigneeId,
    createdBy,
    JSON.stringify(fields.attachments),
    keyBetween(last.p ?? "", null),
    now,
    now,
  );
  return findTask(db, id)!;
}

const COLUMNS: Record<keyof TaskFields, string> = {
  title: "title",
  description: "description",
  status: "status",
  priority: "priority",
  dueDate: "due_date",
  assigneeId: "assignee_id",
  attachments: "attachments",
};

export function updateTask(db: Database, taskId: string, changes: Partial<TaskFields>, now: number): TaskRow {
  const sets: string[] = [];
  const params: unknown[] = [];
  for (const [field, value] of Object.entries(changes) as [keyof TaskFields, unknown][]) {
    if (value === undefined) continue;
    sets.push(`${COLUMNS[field]} = ?`);
    params.push(field === "attachments" ? JSON.stringify(value) : value);
  }
  db.prepare(`UPDATE tasks SET ${[...sets, "updated_at = ?"].join(", ")} WHERE id = ?`).run(...params, now, taskId);
  return findTask(db, taskId)!;
}

export function deleteTask(db: Database, taskId: string): void {
  db.prepare("DELETE FROM tasks WHERE id = ?").run(taskId);
}

/**
 * Moves a task between two neighbours of its channel: after `afterId` (and before that task's
 * current successor), else before `beforeId`, else to the end. Only the moved task's key changes.
 */
export function moveTask(db: Database, task: TaskRow, afterId: string | null, beforeId: string | null, now: number): TaskRow {
  const neighbour = (id: string) => {
    const row = findTask(db, id);
    if (!row || row.channel_id !== task.channel_id || row.id === task.id) {
      throw new HttpError(400, "INVALID_NEIGHBOUR", "The neighbours must be other tasks of the same channel.");
    }
    return row;
  };
  const after = afterId ? neighbour(afterId) : null;
  const before = beforeId ? neighbour(beforeId) : null;
  const others = "channel_id = ? AND id != ?";
  let low: string;
  let high: string | null;
  if (after) {
    low = after.position;
    const next = db
      .prepare(`SELECT position FROM tasks WHERE ${others} AND position > ? ORDER BY position LIMIT 1`)
      .get(task.channel_id, task.id, after.position) as { position: string } | undefined;
    high = next?.position ?? null;
  } else if (before) {
    high = before.position;
    const previous = db
      .prepare(`SELECT position FROM tasks WHERE ${others} AND position < ? ORDER BY position DESC LIMIT 1`)
      .get(task.channel_id, task.id, before.position) as { position: string } | undefined;
    low = previous?.position ?? "";
  } else {
    const last = db.prepare(`SELECT MAX(position) AS p FROM tasks WHERE ${others}`).get(task.channel_id, task.id) as { p: string | null };
    low = last.p ?? "";
    high = null;
  }
  const position = high !== null && low >= high ? keyAfter(low) : keyBetween(low, high);
  db.prepare("UPDATE tasks SET position = ?, updated_at = ? WHERE id = ?").run(position, now, task.id);
  return findTask(db, task.id)!;
}

// --- custom properties and values --------------------------------------------------------------

export function propertyRecord(row: TaskPropertyRow) {
  let config: unknown = {};
  try {
    config = JSON.parse(row.config);
  } catch {
    // An unreadable configuration counts as none.
  }
  return { id: row.id, key: row.key, name: row.name, type: row.type, required: row.required === 1, config };
}

export function channelProperties(db: Database, channelId: string): TaskPropertyRow[] {
  return db.prepare("SELECT * FROM task_properties WHERE channel_id = ? ORDER BY position, id").all(channelId) as TaskPropertyRow[];
}

export function findProperty(db: Database, id: string) {
  return db.prepare("SELECT * FROM task_properties WHERE id = ?").get(id) as TaskPropertyRow | undefined;
}

const MAX_PROPERTIES_PER_CHANNEL = 100;

export function insertProperty(db: Database, channelId: string, type: TaskPropertyType, name: string, config: object, now: number): TaskPropertyRow {
  const existing = channelProperties(db, channelId);
  if (existing.length >= MAX_PROPERTIES_PER_CHANNEL) {
    throw new HttpError(400, "TOO_MANY_PROPERTIES", `A task channel has at most ${MAX_PROPERTIES_PER_CHANNEL} properties.`);
  }
  const base = name.trim().toLowerCase().replace(/[^a-z0-9]+/g, "_").replace(/^_+|_+$/g, "") || "property";
  const taken = new Set(existing.map((row) => row.key));
  let key = base;
  for (let n = 2; taken.has(key); n++) key = `${base}_${n}`;
  const id = newId(now);
  const position = existing.reduce((max, row) => Math.max(max, row.position), -1) + 1;
  db.prepare(
    "INSERT INTO task_properties (id, channel_id, key, name, type, required, config, position, created_at) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)",
  ).run(id, channelId, key, name.trim(), type, JSON.stringify(config), position, now);
  return findProperty(db, id)!;
}

export function taskValues(db: Database, channelId: string, taskIds: string[]) {
  const rows = db
    .prepare(
      `SELECT v.task_id, v.property_id, v.value FROM task_values v JOIN tasks t ON t.id = v.task_id
       WHERE t.channel_id = ? AND v.task_id IN (SELECT value FROM json_each(?))`,
    )
    .all(channelId, JSON.stringify(taskIds)) as { task_id: string; property_id: string; value: string }[];
  return rows.map((row) => ({ taskId: row.task_id, propertyId: row.property_id, value: JSON.parse(row.value) as unknown }));
}

export function setTaskValue(db: Database, taskId: string, propertyId: string, value: unknown, now: number): void {
  if (value === null) {
    db.prepare("DELETE FROM task_values WHERE task_id = ? AND property_id = ?").run(taskId, propertyId);
    return;
  }
  db.prepare(
    `INSERT INTO task_values (task_id, property_id, value, updated_at) VALUES (?, ?, ?, ?)
     ON CONFLICT (task_id, property_id) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at`,
  ).run(taskId, propertyId, JSON.stringify(value), now);
}

/** Ids among `ids` that are tasks of the channel (for relation values). */
export function tasksOfChannel(db: Database, channelId: string, ids: string[]): Set<string> {
  const rows = db
    .prepare("SELECT id FROM tasks WHERE channel_id = ? AND id IN (SELECT value FROM json_each(?))")
    .all(channelId, JSON.stringify(ids)) as { id: string }[];
  return new Set(rows.map((row) => row.id));
}
