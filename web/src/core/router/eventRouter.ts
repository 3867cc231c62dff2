// The event router (`eventRouter`): the socket service hands it every server
// event of the realtime table, and it passes each one, in registration order,
// to every processor registered for the event's name, with one shared
// context. A processor that throws or rejects is logged and never stops the
// ones after it. Asynchronous processors are not awaited: the next one starts
// at once, so processors of one event must not rely on each other finishing.
import type { QueryClient } from '@tanstack/react-query';
import { logger } from '../logger.ts';
import type { Processor } from './processors.ts';

const log = logger('EventRouter');

export interface RouterContext {
  /** The signed-in user's id; empty text when signed out. */
  userId: string;
  /** The query cache processors invalidate; null until the realtime start-up sets it. */
  queryClient: QueryClient | null;
}

export type { Processor };

export class EventRouter {
  private readonly processors = new Map<string, Processor[]>();
  private readonly context: RouterContext = { userId: '', queryClient: null };

  /** Appends a processor for an event name (registering one twice runs it twice). */
  register(event: string, processor: Processor): void {
    const list = this.processors.get(event);
    if (list) list.push(processor);
    else this.processors.set(event, [processor]);
  }

  dispatch(event: string, payload: unknown): void {
    const list = this.processors.get(event);
    if (!list) return;
    // A processor that registers another one while running does not change this dispatch.
    for (const processor of [...list]) {
      try {
        const result = processor(payload, this.context);
        if (result && typeof (result as Promise<unknown>).catch === 'function') {
          (result as Promise<unknown>).catch((reason: unknown) => log.error(`Async processor '${event}' rejected:`, reason));
        }
      } catch (error) {
        log.error(`Processor '${event}' threw:`, error);
      }
    }
  }

  clear(): void {
    this.processors.clear();
  }

  /** Merges fields into the one context object, so processors always see the current values. */
  setContext(fields: Partial<RouterContext>): void {
    Object.assign(this.context, fields);
  }

  getContext(): RouterContext {
    return this.context;
  }
}

export const eventRouter = new EventRouter();
