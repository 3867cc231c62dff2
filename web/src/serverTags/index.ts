// The tags a server defines for its members, as the session bundle and the
// realtime processors deliver them: the definitions by server, sorted by
// position.
import { proxy } from 'valtio';
import type { ServerTagDefinition } from '../core/records/index.ts';

export const serverTagState = proxy({
  definitions: {} as Record<string, ServerTagDefinition[]>,
});

function sorted(list: ServerTagDefinition[]): ServerTagDefinition[] {
  return [...list].sort((a, b) => (a.position ?? 0) - (b.position ?? 0));
}

export function setServerTagDefinitions(serverId: string, definitions: ServerTagDefinition[]): void {
  serverTagState.definitions[serverId] = sorted(definitions);
}

/** Adds or merges one definition. */
export function upsertServerTagDefinition(serverId: string, definition: ServerTagDefinition): void {
  const list = serverTagState.definitions[serverId] ?? [];
  const index = list.findIndex((item) => item.tagId === definition.tagId);
  const next = index === -1 ? [...list, definition] : list.map((item, i) => (i === index ? { ...item, ...definition } : item));
  serverTagState.definitions[serverId] = sorted(next);
}

export function removeServerTagDefinition(serverId: string, tagId: string): void {
  const list = serverTagState.definitions[serverId];
  if (list) serverTagState.definitions[serverId] = list.filter((item) => item.tagId !== tagId);
}
