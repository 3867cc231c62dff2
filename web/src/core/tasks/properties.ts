// The built-in task properties (stored on the task itself), what counts as a
// closed task, and the Base64 form of document bytes.
import type { TaskPropertyDef } from './actions.ts';

export const TASK_BUILTIN_PROPERTIES: readonly TaskPropertyDef[] = [
  {
    id: '__status',
    key: 'status',
    name: 'Status',
    type: 'select',
    required: true,
    config: {
      options: [
        { value: 'backlog', label: 'Backlog' },
        { value: 'todo', label: 'To do' },
        { value: 'in_progress', label: 'In progress' },
        { value: 'review', label: 'Review' },
        { value: 'done', label: 'Done' },
        { value: 'cancelled', label: 'Cancelled' },
      ],
    },
  },
  {
    id: '__priority',
    key: 'priority',
    name: 'Priority',
    type: 'select',
    required: false,
    config: {
      options: [
        { value: 'low', label: 'Low' },
        { value: 'medium', label: 'Medium' },
        { value: 'high', label: 'High' },
        { value: 'urgent', label: 'Urgent' },
      ],
    },
  },
  { id: '__assignee', key: 'assigneeId', name: 'Assignee', type: 'person', required: false, config: {} },
  { id: '__due', key: 'dueDate', name: 'Due', type: 'date', required: false, config: {} },
];

const SETTLED = new Set(['done', 'completed', 'cancelled']);

/** A closed task: done, completed or cancelled. */
export const isSettled = (status: unknown): boolean => typeof status === 'string' && SETTLED.has(status);

const SLICE = 32768;

export function bytesToBase64(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += SLICE) text += String.fromCharCode(...bytes.subarray(i, i + SLICE));
  return btoa(text);
}

export function base64ToBytes(base64: string): Uint8Array {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}
