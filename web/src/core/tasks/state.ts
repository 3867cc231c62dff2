// The task store: the loaded tasks of one server (optionally one task channel),
// the search-filtered list, the filters sent with the list request, paging,
// and the nonces of this client's own changes still awaiting their echo.
import { proxy } from 'valtio';
import type { Task } from '../records/index.ts';
import { PendingNonces } from '../servers/index.ts';

export interface TaskFilters {
  status: string | null;
  assignee: string | null;
  priority: string | null;
  search: string;
}

export interface TaskPagination {
  currentPage: number;
  totalPages: number;
  totalTasks: number;
  hasMore: boolean;
  limit: number;
}

export interface TaskState {
  tasks: Task[];
  filteredTasks: Task[];
  activeFilters: TaskFilters;
  isLoadingTasks: boolean;
  isLoadingMore: boolean;
  error: string | null;
  unsubscribeRealtime: (() => void) | null;
  pagination: TaskPagination;
}

const initial = (): TaskState => ({
  tasks: [],
  filteredTasks: [],
  activeFilters: { status: null, assignee: null, priority: null, search: '' },
  isLoadingTasks: false,
  isLoadingMore: false,
  error: null,
  unsubscribeRealtime: null,
  pagination: { currentPage: 1, totalPages: 1, totalTasks: 0, hasMore: false, limit: 20 },
});

export const taskState = proxy<TaskState>(initial());

/** Temporary ids of this client's creations, updates and deletions awaiting their answer or echo. */
export const taskPendingNonces = new PendingNonces();

/** A task passes the search when it is empty, or the title or description contains it (ignoring case). */
export function matchesSearch(task: Task, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (!needle) return true;
  if (task.title.toLowerCase().includes(needle)) return true;
  return typeof task.description === 'string' && task.description.toLowerCase().includes(needle);
}

/** Replaces the task list and recomputes the search-filtered one. */
export function setTasks(tasks: Task[]): void {
  taskState.tasks = tasks;
  taskState.filteredTasks = tasks.filter((task) => matchesSearch(task, taskState.activeFilters.search));
}

export function setTaskSearch(search: string): void {
  taskState.activeFilters.search = search;
  setTasks(taskState.tasks);
}

/** Empties the store (sign-out, another user). */
export function resetTaskState(): void {
  taskState.unsubscribeRealtime?.();
  Object.assign(taskState, initial());
}
