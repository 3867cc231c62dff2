// The task actions, one per back-end route: the paged task list with its
// filters, optimistic creation, update and deletion (each with a nonce so its
// realtime echo is recognised), moves, the channel's custom properties and
// values, the task's stored document, and signed links to stored files.
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath, withQuery } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { logger } from '../logger.ts';
import { isObject, normalizeServerMember, normalizeTask, type Json, type Task } from '../records/index.ts';
import { list } from '../records/index.ts';
import { generateClientNonce } from '../servers/index.ts';
import { setTasks, taskPendingNonces, taskState } from './state.ts';

const log = logger('TaskStore');

export type TaskResult<T extends object = object> = ({ success: true } & T) | { success: false; error: string };

const ABORTED = 'Request aborted';

function me(): { id: string; name: string } | null {
  const user = authState.user;
  if (!authState.isAuthenticated || !user) return null;
  const id = user.$id || user.id;
  if (!id) return null;
  const name = typeof user.name === 'string' && user.name ? user.name : typeof user.username === 'string' && user.username ? user.username : 'User';
  return { id, name };
}

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

let running: AbortController | null = null;

/** One page of the server's (or channel's) tasks with the active status, priority and assignee filters. */
export async function fetchTasks(
  serverId: string,
  channelId: string | null = null,
  page = 1,
  replace = true,
): Promise<TaskResult<{ tasks: Task[]; hasMore: boolean }>> {
  running?.abort();
  const controller = new AbortController();
  running = controller;
  Object.assign(taskState, { isLoadingTasks: replace, isLoadingMore: !replace, error: null });
  const fail = (error: string) => {
    Object.assign(taskState, { isLoadingTasks: false, isLoadingMore: false, error });
    return { success: false as const, error };
  };
  if (!me()) return fail('You must be logged in to view tasks');
  if (!serverId) return fail('Server ID is required');
  const { limit } = taskState.pagination;
  const filters = taskState.activeFilters;
  const url = withQuery(joinPath(API_ENDPOINTS.TASKS_CACHED, serverId), {
    page,
    limit,
    channelId: channelId || undefined,
    status: filters.status,
    priority: filters.priority,
    assignee: filters.assignee,
  });
  try {
    const answer = await apiFetch<Json>(url, { signal: controller.signal });
    if (controller.signal.aborted) return { success: false, error: ABORTED };
    const received = list(isObject(answer) ? answer.tasks : undefined)
      .filter(isObject)
      .map((raw) => normalizeTask(raw));
    const totalRaw = isObject(answer) ? (answer.total ?? answer.totalTasks) : undefined;
    const total = typeof totalRaw === 'number' ? totalRaw : received.length;
    const totalPages = Math.max(1, Math.ceil(total / limit));
    const hasMore = page < totalPages;
    setTasks(replace ? received : [...taskState.tasks, ...received.filter((task) => !taskState.tasks.some((t) => t.id === task.id))]);
    Object.assign(taskState, {
      pagination: { currentPage: page, totalPages, totalTasks: total, hasMore, limit },
      isLoadingTasks: false,
      isLoadingMore: false,
    });
    if (replace && page === 1 && !taskState.unsubscribeRealtime) {
      // Events arrive through the router for every server at all times: following is a mark only.
      taskState.unsubscribeRealtime = () => {
        taskState.unsubscribeRealtime = null;
      };
    }
    return { success: true, tasks: received, hasMore };
  } catch (error) {
    if (controller.signal.aborted) return { success: false, error: ABORTED };
    log.error('Failed to fetch tasks:', error);
    return fail(messageOf(error, 'Failed to fetch tasks'));
  } finally {
    if (running === controller) running = null;
  }
}

export interface NewTaskInput {
  title: string;
  serverId: string;
  channelId: string;
  description?: string;
  status?: string;
  priority?: string;
  dueDate?: string | null;
  assigneeId?: string | null;
  attachments?: unknown[];
}

export async function createTask(input: NewTaskInput): Promise<TaskResult<{ task: Task }>> {
  const user = me();
  const refuse = (error: string) => ({ success: false as const, error });
  if (!user) return refuse('You must be logged in to create tasks');
  if (!input.title) return refuse('Task title is required');
  if (!input.serverId) return refuse('Server ID is required');
  if (!input.channelId) return refuse('Channel ID is required');
  const nonce = generateClientNonce();
  const now = new Date().toISOString();
  const optimistic: Task = {
    id: nonce,
    title: input.title,
    description: input.description ?? '',
    status: input.status ?? 'todo',
    priority: input.priority ?? 'medium',
    serverId: input.serverId,
    channelId: input.channelId,
    dueDate: input.dueDate ?? null,
    assigneeId: input.assigneeId === undefined ? user.id : input.assigneeId,
    creatorId: user.id,
    authorId: user.id,
    authorName: user.name || 'User',
    attachments: [],
    createdAt: now,
    updatedAt: now,
  };
  taskPendingNonces.add(nonce);
  setTasks([...taskState.tasks, optimistic]);
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.TASKS_CREATE, {
      method: 'POST',
      body: {
        title: optimistic.title,
        description: optimistic.description,
        status: optimistic.status,
        priority: optimistic.priority,
        serverId: input.serverId,
        channelId: input.channelId,
        dueDate: optimistic.dueDate,
        assigneeId: optimistic.assigneeId,
        attachments: input.attachments ?? [],
        nonce,
      },
    });
    const created = isObject(answer) && isObject(answer.task) ? answer.task : answer;
    if (!isObject(created) || typeof created.id !== 'string' || !created.id) throw new Error('Failed to create task');
    taskPendingNonces.delete(nonce);
    if (taskState.tasks.some((task) => task.id === created.id)) {
      // The realtime event came first and already replaced the optimistic task.
      setTasks(taskState.tasks.filter((task) => task.id !== nonce));
    } else {
      setTasks(taskState.tasks.map((task) => (task.id === nonce ? normalizeTask({ ...optimistic, ...created }) : task)));
    }
    return { success: true, task: normalizeTask(created) };
  } catch (error) {
    taskPendingNonces.delete(nonce);
    setTasks(taskState.tasks.filter((task) => task.id !== nonce));
    const message = messageOf(error, 'Failed to create task');
    taskState.error = message;
    return refuse(message);
  }
}

export async function updateTask(taskId: string, changes: Partial<Task>): Promise<TaskResult<{ task: Task }>> {
  if (!me()) return { success: false, error: 'You must be logged in to update tasks' };
  if (!taskId) return { success: false, error: 'Task ID is required' };
  const nonce = generateClientNonce();
  taskPendingNonces.add(nonce);
  const index = taskState.tasks.findIndex((task) => task.id === taskId);
  const previous = index >= 0 ? { ...taskState.tasks[index]! } : null;
  if (previous) setTasks(taskState.tasks.map((task) => (task.id === taskId ? { ...task, ...changes } : task)));
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.TASKS_UPDATE, { method: 'POST', body: { ...changes, taskId, nonce } });
    const updated = isObject(answer) && isObject(answer.task) ? answer.task : answer;
    // The nonce stays pending until the realtime echo of this change consumes it.
    taskPendingNonces.settle(nonce);
    return { success: true, task: normalizeTask(isObject(updated) ? updated : { id: taskId }) };
  } catch (error) {
    taskPendingNonces.delete(nonce);
    if (previous) setTasks(taskState.tasks.map((task) => (task.id === taskId ? previous : task)));
    taskState.error = 'Failed to update task';
    log.error('Failed to update task:', error);
    return { success: false, error: 'Failed to update task' };
  }
}

export const updateTaskStatus = (taskId: string, status: string) => updateTask(taskId, { status });

export async function deleteTask(taskId: string): Promise<TaskResult> {
  if (!me()) return { success: false, error: 'You must be logged in to delete tasks' };
  if (!taskId) return { success: false, error: 'Task ID is required' };
  const nonce = generateClientNonce();
  taskPendingNonces.add(nonce);
  const index = taskState.tasks.findIndex((task) => task.id === taskId);
  const removed = index >= 0 ? taskState.tasks[index]! : null;
  if (removed) setTasks(taskState.tasks.filter((task) => task.id !== taskId));
  try {
    await apiFetch(API_ENDPOINTS.TASKS_DELETE, { method: 'POST', body: { taskId, nonce } });
    taskPendingNonces.settle(nonce);
    return { success: true };
  } catch (error) {
    taskPendingNonces.delete(nonce);
    if (removed) {
      const tasks = [...taskState.tasks];
      tasks.splice(Math.min(index, tasks.length), 0, removed);
      setTasks(tasks);
    }
    taskState.error = 'Failed to delete task';
    log.error('Failed to delete task:', error);
    return { success: false, error: 'Failed to delete task' };
  }
}

// --- order, properties and values ------------------------------------------------------

/** Moves a task between two neighbours of its channel (empty texts at the ends). */
export async function moveTask(taskId: string, afterId: string | null, beforeId: string | null): Promise<void> {
  await apiFetch(API_ENDPOINTS.TASK_MOVE(taskId), { method: 'POST', body: { afterId: afterId ?? '', beforeId: beforeId ?? '' } });
}

export interface TaskPropertyOption {
  value: string;
  label: string;
  color?: number;
}

export type TaskPropertyType = 'text' | 'number' | 'select' | 'multi_select' | 'date' | 'person' | 'checkbox' | 'url' | 'relation';

export interface TaskPropertyDef {
  id: string;
  key: string;
  name: string;
  type: TaskPropertyType;
  required: boolean;
  config: { options?: TaskPropertyOption[]; precision?: number };
}

function propertyOf(raw: Json): TaskPropertyDef {
  const config = isObject(raw.config) ? raw.config : {};
  return {
    id: String(raw.id ?? ''),
    key: String(raw.key ?? raw.id ?? ''),
    name: String(raw.name ?? ''),
    type: String(raw.type ?? 'text') as TaskPropertyType,
    required: raw.required === true,
    config: {
      options: list(config.options)
        .filter(isObject)
        .map((o) => ({ value: String(o.value ?? ''), label: String(o.label ?? o.value ?? ''), ...(typeof o.color === 'number' ? { color: o.color } : {}) })),
      ...(typeof config.precision === 'number' ? { precision: config.precision } : {}),
    },
  };
}

/** The channel's custom properties. */
export async function fetchTaskSchema(channelId: string): Promise<TaskPropertyDef[]> {
  const answer = await apiFetch<Json>(API_ENDPOINTS.TASK_SCHEMA(channelId));
  return list(isObject(answer) ? answer.properties : undefined)
    .filter(isObject)
    .map(propertyOf);
}

export async function addTaskProperty(channelId: string, type: TaskPropertyType, name: string): Promise<TaskPropertyDef> {
  const answer = await apiFetch<Json>(API_ENDPOINTS.TASK_PROPERTIES(channelId), { method: 'POST', body: { type, name } });
  return propertyOf(isObject(answer) && isObject(answer.property) ? answer.property : {});
}

/** Task id to property id to value, for the given tasks of the channel. */
export async function fetchTaskValues(channelId: string, taskIds: string[]): Promise<Record<string, Record<string, unknown>>> {
  const answer = await apiFetch<Json>(API_ENDPOINTS.TASK_VALUES(channelId), { method: 'POST', body: { taskIds } });
  const map: Record<string, Record<string, unknown>> = {};
  for (const row of list(isObject(answer) ? answer.values : undefined).filter(isObject)) {
    const taskId = String(row.taskId ?? '');
    const propertyId = String(row.propertyId ?? '');
    if (!taskId || !propertyId) continue;
    (map[taskId] ??= {})[propertyId] = row.value;
  }
  return map;
}

export async function setTaskValue(taskId: string, propertyId: string, value: unknown): Promise<void> {
  await apiFetch(API_ENDPOINTS.TASK_VALUE(taskId, propertyId), { method: 'PUT', body: { value } });
}

// --- the stored document ----------------------------------------------------------------

export interface TaskDocSnapshot {
  exists: boolean;
  ydoc: string | null;
  version: number;
}

export async function getTaskDoc(taskId: string): Promise<TaskDocSnapshot> {
  const answer = await apiFetch<Json>(API_ENDPOINTS.TASK_DOC(taskId));
  return {
    exists: isObject(answer) && answer.exists === true,
    ydoc: isObject(answer) && typeof answer.ydoc === 'string' ? answer.ydoc : null,
    version: isObject(answer) && typeof answer.version === 'number' ? answer.version : 0,
  };
}

export async function putTaskDoc(taskId: string, ydoc: string, snapshot: unknown): Promise<number> {
  const answer = await apiFetch<Json>(API_ENDPOINTS.TASK_DOC(taskId), { method: 'PUT', body: { ydoc, snapshot: snapshot ?? {} } });
  return isObject(answer) && typeof answer.version === 'number' ? answer.version : 0;
}

// --- people and uploads -------------------------------------------------------------------

export interface TaskPerson {
  id: string;
  label: string;
  avatarUrl?: string;
}

/** The first 20 members of the server matching the search text. */
export async function searchTaskMembers(serverId: string, search: string, signal?: AbortSignal): Promise<TaskPerson[]> {
  const url = withQuery(joinPath(API_ENDPOINTS.SERVER_MEMBERS_CACHED, serverId, 'members'), { page: 1, limit: 20, offset: 0, search });
  const answer = await apiFetch<Json>(url, { signal });
  const data = isObject(answer) && isObject(answer.data) ? answer.data : answer;
  return list(isObject(data) ? data.members : undefined)
    .filter(isObject)
    .map((raw) => {
      const member = normalizeServerMember(raw);
      return {
        id: member.userId || member.id,
        label: member.nickname || member.name || member.username || member.userId || member.id,
        avatarUrl: member.serverAvatar || member.avatarUrl || undefined,
      };
    })
    .filter((person) => person.id);
}

/** Where files of a task page are uploaded to. */
export const taskUploadEndpoint = (serverId: string, channelId: string): string => API_ENDPOINTS.FILES_UPLOAD_CHANNEL(serverId, channelId);
