// Tasks family: the paged task list of a server or one task channel, creating, changing, moving and
// deleting tasks, the channel's custom properties and the tasks' values for them, and the task's
// shared document. Reading needs READ_TASKS in the channel, creating CREATE_TASKS, every other change
// MANAGE_TASKS. Changes reach the members who may read the channel as "TASK_CREATE", "TASK_UPDATE"
// and "TASK_DELETE", with the sender's nonce.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { isMember, serverAccess } from "../domain/servers.js";
import {
  TASK_PRIORITIES,
  TASK_PROPERTY_TYPES,
  TASK_STATUSES,
  channelProperties,
  checkAssignee,
  deleteTask,
  findProperty,
  insertProperty,
  insertTask,
  listTasks,
  moveTask,
  propertyRecord,
  readableTaskChannels,
  setTaskValue,
  taskAccess,
  taskChannelAccess,
  taskReaders,
  taskRecord,
  taskRecords,
  taskValues,
  tasksOfChannel,
  updateTask,
  type TaskFields,
  type TaskPropertyRow,
  type TaskRow,
} from "../domain/tasks.js";
import { HttpError } from "../errors.js";
import { taskDocRelay } from "../realtime/taskDocs.js";
import { badRequest, bodyOf, optionalText, queryOf, type Fields } from "./input.js";
import { nonceOf, optionalInteger, optionalId, optionalTextList, requiredId } from "./server-input.js";

export const TASK_TITLE_MAX = 200;
const DESCRIPTION_MAX = 10_000;
const PAGE_LIMIT_MAX = 100;
const MAX_ATTACHMENTS = 50;
const ATTACHMENTS_JSON_MAX = 20_000;
const PROPERTY_NAME_MAX = 100;
const TEXT_VALUE_MAX = 2000;
const VALUE_IDS_MAX = 1000;
/** Largest Base64 text of a whole document in a save. */
const DOC_BASE64_MAX = 8 * 1024 * 1024;
const SNAPSHOT_JSON_MAX = 4 * 1024 * 1024;

const DATE_PATTERN = /^\d{4}-\d{2}-\d{2}([T ][0-9:.]+(Z|[+-]\d{2}:?\d{2})?)?$/;

function oneOf<T extends string>(fields: Fields, name: string, allowed: readonly T[]): T | undefined {
  const value = fields[name];
  if (value === undefined) return undefined;
  if (typeof value !== "string" || !allowed.includes(value as T)) {
    throw badRequest(`"${name}" must be one of ${allowed.map((a) => `"${a}"`).join(", ")}.`);
  }
  return value as T;
}

function isDateText(value: unknown): value is string {
  return typeof value === "string" && value.length <= 40 && DATE_PATTERN.test(value) && !Number.isNaN(Date.parse(value.slice(0, 10)));
}

function optionalDate(fields: Fields, name: string): string | null | undefined {
  const value = fields[name];
  if (value === undefined) return undefined;
  if (value === null || value === "") return null;
  if (!isDateText(value)) throw badRequest(`"${name}" must be a date such as 2026-05-31.`);
  return value;
}

function titleOf(fields: Fields, required: boolean): string | undefined {
  const value = fields.title;
  if (value === undefined && !required) return undefined;
  if (typeof value !== "string" || value.trim() === "") throw badRequest('"title" is required.', "TITLE_REQUIRED");
  const title = value.trim();
  if (title.length > TASK_TITLE_MAX) throw badRequest(`A title is at most ${TASK_TITLE_MAX} characters.`, "TITLE_TOO_LONG");
  return title;
}

function attachmentsOf(fields: Fields): unknown[] | undefined {
  const value = fields.attachments;
  if (value === undefined || value === null) return undefined;
  if (
    !Array.isArray(value) ||
    value.length > MAX_ATTACHMENTS ||
    value.some((item) => typeof item !== "object" || item === null || Array.isArray(item)) ||
    JSON.stringify(value).length > ATTACHMENTS_JSON_MAX
  ) {
    throw badRequest(`"attachments" must be a list of at most ${MAX_ATTACHMENTS} objects.`);
  }
  return value;
}

/** The changeable fields present in a body (any of them may be absent). */
function taskChanges(fields: Fields): Partial<TaskFields> {
  return {
    title: titleOf(fields, false),
    description: optionalText(fields, "description", DESCRIPTION_MAX),
    status: oneOf(fields, "status", TASK_STATUSES),
    priority: oneOf(fields, "priority", TASK_PRIORITIES),
    dueDate: optionalDate(fields, "dueDate"),
    assigneeId: optionalId(fields, "assigneeId"),
    attachments: attachmentsOf(fields),
  };
}

interface OptionConfig {
  options?: { value: string; label: string; color?: number }[];
  precision?: number;
}

function propertyConfigOf(fields: Fields): OptionConfig {
  const value = fields.config;
  if (value === undefined || value === null) return {};
  const refuse = () => badRequest('"config" must hold "options" (value, label, color) and "precision".');
  if (typeof value !== "object" || Array.isArray(value)) throw refuse();
  const raw = value as Record<string, unknown>;
  const config: OptionConfig = {};
  if (raw.options !== undefined) {
    if (!Array.isArray(raw.options) || raw.options.length > 100) throw refuse();
    config.options = raw.options.map((option: unknown) => {
      const o = option as Record<string, unknown>;
      if (typeof o !== "object" || o === null || typeof o.value !== "string" || o.value === "" || o.value.length > 100) throw refuse();
      const label = typeof o.label === "string" && o.label.length <= 100 ? o.label : o.value;
      const color = typeof o.color === "number" && Number.isInteger(o.color) && o.color >= 0 && o.color < 100 ? o.color : undefined;
      return color === undefined ? { value: o.value, label } : { value: o.value, label, color };
    });
  }
  if (raw.precision !== undefined) {
    if (typeof raw.precision !== "number" || !Number.isInteger(raw.precision) || raw.precision < 0 || raw.precision > 10) throw refuse();
    config.precision = raw.precision;
  }
  return config;
}

/** A value that fits its property's type; null clears it (refused for a required property). */
function checkValue(ctx: AppContext, task: TaskRow, property: TaskPropertyRow, value: unknown): unknown {
  const refuse = (what: string) => badRequest(`The value of "${property.name}" must be ${what}.`, "INVALID_VALUE");
  if (value === null || value === undefined) {
    if (property.required === 1) throw badRequest(`"${property.name}" is required.`, "VALUE_REQUIRED");
    return null;
  }
  const options = new Set((propertyRecord(property).config as OptionConfig).options?.map((o) => o.value) ?? []);
  switch (property.type) {
    case "text":
      if (typeof value !== "string" || value.length > TEXT_VALUE_MAX) throw refuse(`text of at most ${TEXT_VALUE_MAX} characters`);
      return value;
    case "number":
      if (typeof value !== "number" || !Number.isFinite(value)) throw refuse("a number");
      return value;
    case "checkbox":
      if (typeof value !== "boolean") throw refuse("true or false");
      return value;
    case "date":
      if (!isDateText(value)) throw refuse("a date");
      return value;
    case "url":
      if (typeof value !== "string" || value.length > TEXT_VALUE_MAX || !URL.canParse(value) || !/^https?:$/.test(new URL(value).protocol)) {
        throw refuse("an http or https address");
      }
      return value;
    case "person":
      if (typeof value !== "string" || value.length > 64 || !isMember(ctx.db, task.server_id, value)) throw refuse("a member of this server");
      return value;
    case "select":
      if (typeof value !== "string" || !options.has(value)) throw refuse("one of its options");
      return value;
    case "multi_select":
      if (!Array.isArray(value) || value.some((item) => typeof item !== "string" || !options.has(item))) throw refuse("a list of its options");
      return [...new Set(value as string[])];
    case "relation": {
      if (!Array.isArray(value) || value.length > 100 || value.some((item) => typeof item !== "string" || item.length > 64)) {
        throw refuse("a list of tasks");
      }
      const ids = [...new Set(value as string[])];
      const known = tasksOfChannel(ctx.db, task.channel_id, ids);
      if (ids.some((id) => !known.has(id))) throw refuse("a list of tasks of this channel");
      return ids;
    }
  }
}

function base64Bytes(value: unknown, name: string, max: number): Uint8Array {
  if (typeof value !== "string" || value.length > max || !/^[A-Za-z0-9+/]*={0,2}$/.test(value)) {
    throw badRequest(`"${name}" must be Base64 text.`);
  }
  return new Uint8Array(Buffer.from(value, "base64"));
}

export function tasksRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  /** Tells the channel's readers about a change of one task. */
  const publish = (access: { data: Parameters<typeof taskReaders>[0] }, channelId: string, event: string, payload: Record<string, unknown>) =>
    ctx.events.publish(taskReaders(access.data, channelId), event, payload);

  app.get<{ Params: { serverId: string } }>("/api/tasks/:serverId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const query = queryOf(request);
    const page = optionalInteger(query, "page", 1, 1_000_000) ?? 1;
    const limit = optionalInteger(query, "limit", 1, PAGE_LIMIT_MAX) ?? 20;
    const channelId = optionalId(query, "channelId");
    let channelIds: string[];
    if (channelId) {
      const { channel } = taskChannelAccess(db, channelId, userId, "READ_TASKS");
      if (channel.server_id !== request.params.serverId) throw new HttpError(404, "CHANNEL_NOT_FOUND", "Channel not found.");
      channelIds = [channel.id];
    } else {
      channelIds = readableTaskChannels(db, serverAccess(db, request.params.serverId, userId));
    }
    const assignee = optionalId(query, "assignee") ?? undefined;
    const { rows, total } = listTasks(db, {
      channelIds,
      status: oneOf(query, "status", TASK_STATUSES),
      priority: oneOf(query, "priority", TASK_PRIORITIES),
      assignee,
      page,
      limit,
    });
    return { tasks: taskRecords(db, rows), total, page, limit };
  });

  app.post("/tasks/create", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const serverId = requiredId(body, "serverId");
    const channelId = requiredId(body, "channelId");
    const { channel, access } = taskChannelAccess(db, channelId, userId, "CREATE_TASKS");
    if (channel.server_id !== serverId) throw new HttpError(404, "CHANNEL_NOT_FOUND", "Channel not found.");
    const changes = taskChanges(body);
    checkAssignee(db, channel.server_id, changes.assigneeId);
    const nonce = nonceOf(body);
    const row = insertTask(
      db,
      channel,
      userId,
      {
        title: titleOf(body, true)!,
        description: changes.description ?? "",
        status: changes.status ?? "todo",
        priority: changes.priority ?? "medium",
        dueDate: changes.dueDate ?? null,
        assigneeId: changes.assigneeId ?? null,
        attachments: changes.attachments ?? [],
      },
      Date.now(),
    );
    const task = taskRecord(db, row);
    publish(access, channel.id, "TASK_CREATE", { ...task, ...(nonce ? { nonce } : {}) });
    return { success: true, ...task, task };
  });

  app.post("/tasks/update", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { task: before, access } = taskAccess(db, requiredId(body, "taskId", "id"), userId, "MANAGE_TASKS");
    const changes = taskChanges(body);
    checkAssignee(db, before.server_id, changes.assigneeId);
    const nonce = nonceOf(body);
    const row = updateTask(db, before.id, changes, Date.now());
    const task = taskRecord(db, row);
    publish(access, row.channel_id, "TASK_UPDATE", { ...task, ...(nonce ? { nonce } : {}) });
    return { success: true, ...task, task };
  });

  app.post("/tasks/delete", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { task, access } = taskAccess(db, requiredId(body, "taskId", "id"), userId, "MANAGE_TASKS");
    const nonce = nonceOf(body);
    deleteTask(db, task.id);
    taskDocRelay(ctx).forget(task.id);
    publish(access, task.channel_id, "TASK_DELETE", {
      id: task.id,
      taskId: task.id,
      serverId: task.server_id,
      channelId: task.channel_id,
      ...(nonce ? { nonce } : {}),
    });
    return { success: true, id: task.id };
  });

  app.post<{ Params: { taskId: string } }>("/api/v2/tasks/:taskId/move", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { task, access } = taskAccess(db, request.params.taskId, userId, "MANAGE_TASKS");
    const afterId = optionalId(body, "afterId") ?? null;
    const beforeId = optionalId(body, "beforeId") ?? null;
    const nonce = nonceOf(body);
    const row = db.transaction(() => moveTask(db, task, afterId, beforeId, Date.now()))();
    const record = taskRecord(db, row);
    publish(access, row.channel_id, "TASK_UPDATE", { ...record, ...(nonce ? { nonce } : {}) });
    return { success: true, task: record, position: row.position };
  });

  app.get<{ Params: { channelId: string } }>("/api/v2/channels/:channelId/task-schema", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel } = taskChannelAccess(db, request.params.channelId, userId, "READ_TASKS");
    return { properties: channelProperties(db, channel.id).map(propertyRecord) };
  });

  app.post<{ Params: { channelId: string } }>("/api/v2/channels/:channelId/task-properties", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { channel } = taskChannelAccess(db, request.params.channelId, userId, "MANAGE_TASKS");
    const type = oneOf(body, "type", TASK_PROPERTY_TYPES);
    if (!type) throw badRequest('"type" is required.');
    const name = optionalText(body, "name", PROPERTY_NAME_MAX);
    if (!name || name.trim() === "") throw badRequest('"name" is required.');
    const row = insertProperty(db, channel.id, type, name, propertyConfigOf(body), Date.now());
    return { success: true, property: propertyRecord(row) };
  });

  app.post<{ Params: { channelId: string } }>("/api/v2/channels/:channelId/task-values", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { channel } = taskChannelAccess(db, request.params.channelId, userId, "READ_TASKS");
    const taskIds = optionalTextList(body, "taskIds", VALUE_IDS_MAX, 64) ?? [];
    return { values: taskValues(db, channel.id, taskIds) };
  });

  app.put<{ Params: { taskId: string; propertyId: string } }>(
    "/api/v2/tasks/:taskId/values/:propertyId",
    { preHandler: auth },
    async (request) => {
      const { userId } = authOf(request);
      const body = bodyOf(request);
      const { task } = taskAccess(db, request.params.taskId, userId, "MANAGE_TASKS");
      const property = findProperty(db, request.params.propertyId);
      if (!property || property.channel_id !== task.channel_id) throw new HttpError(404, "PROPERTY_NOT_FOUND", "Property not found.");
      const value = checkValue(ctx, task, property, body.value);
      setTaskValue(db, task.id, property.id, value, Date.now());
      return { success: true, taskId: task.id, propertyId: property.id, value };
    },
  );

  app.get<{ Params: { taskId: string } }>("/api/v2/tasks/:taskId/doc", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { task } = taskAccess(db, request.params.taskId, userId, "READ_TASKS");
    const stored = taskDocRelay(ctx).snapshot(task.id);
    if (!stored) return { exists: false, ydoc: null, version: 0 };
    return { exists: true, ydoc: Buffer.from(stored.ydoc).toString("base64"), version: stored.version };
  });

  app.put<{ Params: { taskId: string } }>(
    "/api/v2/tasks/:taskId/doc",
    { preHandler: auth, bodyLimit: DOC_BASE64_MAX + SNAPSHOT_JSON_MAX + 1024 },
    async (request) => {
      const { userId } = authOf(request);
      const body = bodyOf(request);
      const { task } = taskAccess(db, request.params.taskId, userId, "MANAGE_TASKS");
      const update = base64Bytes(body.ydoc, "ydoc", DOC_BASE64_MAX);
      let snapshot: string | null = null;
      if (body.snapshot !== undefined && body.snapshot !== null) {
        if (typeof body.snapshot !== "object") throw badRequest('"snapshot" must be the editor\'s JSON.');
        snapshot = JSON.stringify(body.snapshot);
        if (snapshot.length > SNAPSHOT_JSON_MAX) throw badRequest('"snapshot" is too large.');
      }
      const version = taskDocRelay(ctx).save(task.id, update, snapshot);
      return { success: true, version };
    },
  );
}
