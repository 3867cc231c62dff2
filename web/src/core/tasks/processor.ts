// Task events into the task store. The echo of this client's own change
// carries its pending nonce: a creation's echo replaces the optimistic task in
// place, an update's or deletion's is already shown and is skipped. Every
// other event is applied once to whatever tasks are loaded.
import { logger } from '../logger.ts';
import { isObject, normalizeTask, type Json, type Task } from '../records/index.ts';
import { attach, type ProcessorRouter } from '../router/index.ts';
import { setTasks, taskPendingNonces, taskState } from './state.ts';

const log = logger('taskProc');

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The event's task with its author fields; `creatorFallback` is where the creator comes from after `createdBy`. */
function withAuthor(event: Json, creatorFallback: 'creatorId' | 'authorId'): Task {
  const task = normalizeTask(event);
  return {
    ...task,
    creatorId: text(event.createdBy) ?? (creatorFallback === 'authorId' ? (text(event.authorId) ?? text(event.creatorId)) : text(event.creatorId)),
    authorId: text(event.authorId) ?? text(event.createdBy) ?? text(event.creatorId),
    authorName: text(event.authorName) ?? text(event.createdByName) ?? 'User',
  };
}

export function handleTaskCreate(payload: unknown): void {
  if (!isObject(payload) || !text(payload.id)) {
    log.warn('TASK_CREATE received without id, ignoring');
    return;
  }
  const id = payload.id as string;
  if (taskPendingNonces.take(payload.nonce)) {
    const nonce = payload.nonce as string;
    const task = withAuthor(payload, 'creatorId');
    if (taskState.tasks.some((t) => t.id === nonce)) setTasks(taskState.tasks.map((t) => (t.id === nonce ? task : t)));
    else if (!taskState.tasks.some((t) => t.id === id)) setTasks([...taskState.tasks, task]);
    return;
  }
  if (taskState.tasks.some((t) => t.id === id)) {
    log.debug(`TASK_CREATE dedup: task ${id} already exists`);
    return;
  }
  setTasks([...taskState.tasks, withAuthor(payload, 'authorId')]);
}

export function handleTaskUpdate(payload: unknown): void {
  if (!isObject(payload) || !text(payload.id)) {
    log.warn('TASK_UPDATE received without id, ignoring');
    return;
  }
  if (taskPendingNonces.take(payload.nonce)) return;
  const id = payload.id as string;
  if (taskState.tasks.some((t) => t.id === id)) {
    setTasks(taskState.tasks.map((t) => (t.id === id ? normalizeTask({ ...t, ...payload }) : t)));
  } else {
    setTasks([...taskState.tasks, withAuthor(payload, 'authorId')]);
  }
}

export function handleTaskDelete(payload: unknown): void {
  if (!isObject(payload) || !text(payload.id)) {
    log.warn('TASK_DELETE received without id, ignoring');
    return;
  }
  if (taskPendingNonces.take(payload.nonce)) return;
  const id = payload.id as string;
  if (taskState.tasks.some((t) => t.id === id)) setTasks(taskState.tasks.filter((t) => t.id !== id));
}

export function registerTaskProcessors(router: ProcessorRouter): void {
  attach(router, 'TASK_CREATE', handleTaskCreate);
  attach(router, 'TASK_UPDATE', handleTaskUpdate);
  attach(router, 'TASK_DELETE', handleTaskDelete);
}
