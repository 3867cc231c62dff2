// The tags a server defines for its members, as the session bundle and the
// realtime processors deliver them: the definitions by server, sorted by
// position.
import { proxy } from 'valtio';
import { API_ENDPOINTS, apiFetch } from '../core/api/index.ts';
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

// --- reading the definitions and choosing one's own tag ------------------------------------

/** Reads a server's tag definitions again (members may read them). */
export async function fetchTagDefinitions(serverId: string): Promise<ServerTagDefinition[]> {
  const answer = await apiFetch<{ tags?: ServerTagDefinition[] } | null>(API_ENDPOINTS.SERVER_TAGS(serverId));
  const tags = Array.isArray(answer?.tags) ? answer.tags : [];
  setServerTagDefinitions(serverId, tags);
  return serverTagState.definitions[serverId] ?? [];
}

/** Shows one of the server's tags on one's own member record. */
export async function setMemberTag(serverId: string, userId: string, tagId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.SET_MEMBER_TAG(serverId, userId), { method: 'PUT', body: { tagId } });
}

/** Shows no tag on one's own member record. */
export async function clearMemberTag(serverId: string, userId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.CLEAR_MEMBER_TAG(serverId, userId), { method: 'DELETE' });
}
