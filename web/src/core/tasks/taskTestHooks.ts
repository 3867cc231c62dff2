// The task part of the end-to-end tests' page hook (test builds only): records
// the shared-document events this page receives and sends, the task store's
// tasks, and sends a raw client event as a hand-made client would.
import { snapshot } from 'valtio';
import { socketService } from '../realtime/index.ts';
import type { TaskDocEvent, TaskTestHooks } from '../testHooks.types.ts';
import { taskState } from './state.ts';

export function taskTestHooks(): TaskTestHooks {
  const received: TaskDocEvent[] = [];
  const sent: TaskDocEvent[] = [];
  for (const event of ['TASK_DOC_UPDATE', 'TASK_DOC_SYNC_REQUEST']) {
    socketService.on(event, (payload: unknown) => {
      const p = (payload ?? {}) as Record<string, unknown>;
      received.push({ event, taskId: String(p.taskId ?? ''), update: typeof p.update === 'string' ? p.update : null });
    });
  }
  const emit = socketService.emit.bind(socketService);
  socketService.emit = (event: string, payload?: unknown) => {
    if (event.startsWith('TASK_DOC_')) {
      const p = (payload ?? {}) as Record<string, unknown>;
      sent.push({ event, taskId: String(p.taskId ?? ''), update: typeof p.update === 'string' ? p.update : null });
    }
    return emit(event, payload);
  };
  return {
    received: () => received.map((e) => ({ ...e })),
    sent: () => sent.map((e) => ({ ...e })),
    tasks: () => JSON.parse(JSON.stringify(snapshot(taskState).tasks)) as Record<string, unknown>[],
    emitRaw: (event, payload) => emit(event, payload),
  };
}
