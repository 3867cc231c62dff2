// The one shape of a realtime processor, and what processors need of the
// event router: a way to register a handler for an event name. A handler gets
// the payload and, when the router gives one, its shared context; without it
// the signed-in user is read from the session and the query cache from
// `setProcessorQueryClient`.
import type { QueryClient } from '@tanstack/react-query';
import { authState } from '../auth/index.ts';

export interface ProcessorContext {
  userId?: string;
  queryClient?: QueryClient | null;
}

// Payloads come straight off the socket: each handler reads them defensively.
// The router always passes its context; a handler called on its own may go without.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Processor = (payload: any, context: ProcessorContext) => unknown;

/** The router's registration method, by either of its names. */
export type ProcessorRouter = { on(event: string, handler: Processor): void } | { register(event: string, handler: Processor): void };

export function attach(router: ProcessorRouter, event: string, handler: Processor): void {
  if ('register' in router) router.register(event, handler);
  else router.on(event, handler);
}

let fallbackQueryClient: QueryClient | null = null;

/** The query cache processors refresh when the router gives no context. */
export function setProcessorQueryClient(client: QueryClient | null): void {
  fallbackQueryClient = client;
}

/** The current context: the router's values, else the session's user and the registered cache. */
export function resolveContext(context?: ProcessorContext): { userId: string; queryClient: QueryClient | null } {
  const user = authState.user;
  return {
    userId: context?.userId || user?.$id || user?.id || '',
    queryClient: context?.queryClient ?? fallbackQueryClient,
  };
}
