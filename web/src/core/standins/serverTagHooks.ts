// What the data layer asks of the server-tag store (the tags a server defines
// for its members). The store arrives with the server customization issue;
// until then it holds only the definitions by server, sorted by position.
import { proxy } from 'valtio';
import type { ServerTagDefinition } from '../records/index.ts';

export const serverTagStandInState = proxy({
  definitions: {} as Record<string, ServerTagDefinition[]>,
});

function sorted(list: ServerTagDefinition[]): ServerTagDefinition[] {
  return [...list].sort((a, b) => (a.position ?? 0) - (b.position ?? 0));
}

export function setServerTagDefinitions(serverId: string, definitions: ServerTagDefinition[]): void {
  serverTagStandInState.definitions[serverId] = sorted(definitions);
}

/** Adds or merges one definition. */
export function upsertServerTagDefinition(serverId: string, definition: ServerTagDefinition): void {
  const list = serverTagStandInState.definitions[serverId] ?? [];
  const index = list.findIndex((item) => item.tagId === definition.tagId);
  const next = index === -1 ? [...list, definition] : list.map((item, i) => (i === index ? { ...item, ...definition } : item));
  serverTagStandInState.definitions[serverId] = sorted(next);
}

export function removeServerTagDefinition(serverId: string, tagId: string): void {
  const list = serverTagStandInState.definitions[serverId];
  if (list) serverTagStandInState.definitions[serverId] = list.filter((item) => item.tagId !== tagId);
}
