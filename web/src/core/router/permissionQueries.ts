// Refreshing the permission queries after a change that moves permissions.
import { resolveContext, type ProcessorContext } from './processors.ts';

/** Refreshes the permission queries of one server, or all of them. */
export function refreshPermissionQueries(context: ProcessorContext | undefined, serverId?: string): void {
  const { queryClient } = resolveContext(context);
  void queryClient?.invalidateQueries({ queryKey: serverId ? ['permissions', 'server', serverId] : ['permissions'] });
}
