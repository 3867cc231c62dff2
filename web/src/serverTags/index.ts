// The tags a server defines for its members: the definitions by server, sorted
// by position, as the session bundle and the realtime processors deliver them;
// fetching them; defining, changing and deleting them (the events, not these
// requests, change the store); and choosing one's own tag.
import { proxy } from 'valtio';
import { API_ENDPOINTS, apiFetch } from '../core/api/index.ts';
import type { ServerTagDefinition } from '../core/records/index.ts';

export const serverTagState = proxy({
  definitions: {} as Record<string, ServerTagDefinition[]>,
  _loading: {} as Record<string, true>,
});

function sorted(list: ServerTagDefinition[]): ServerTagDefinition[] {
  return [...list].sort((a, b) => (a.position ?? 0) - (b.position ?? 0));
}

export function setTagDefinitions(serverId: string, definitions: ServerTagDefinition[]): void {
  serverTagState.definitions[serverId] = sorted(definitions);
}

/** Adds one definition (or merges it into the one with its id) and re-sorts. */
export function addTagDefinition(serverId: string, definition: ServerTagDefinition): void {
  const list = serverTagState.definitions[serverId] ?? [];
  const index = list.findIndex((item) => item.tagId === definition.tagId);
  const next = index === -1 ? [...list, definition] : list.map((item, i) => (i === index ? { ...item, ...definition } : item));
  serverTagState.definitions[serverId] = sorted(next);
}

/** Merges changes into one definition in place (the list keeps its order); nothing without a list. */
export function updateTagDefinition(serverId: string, tagId: string, changes: Partial<ServerTagDefinition>): void {
  const list = serverTagState.definitions[serverId];
  if (!list) return;
  serverTagState.definitions[serverId] = list.map((item) => (item.tagId === tagId ? { ...item, ...changes, tagId } : item));
}

export function removeTagDefinition(serverId: string, tagId: string): void {
  const list = serverTagState.definitions[serverId];
  if (list) serverTagState.definitions[serverId] = list.filter((item) => item.tagId !== tagId);
}

// The names the session hydration and the processors have used all along.
export const setServerTagDefinitions = setTagDefinitions;
export const upsertServerTagDefinition = addTagDefinition;
export const removeServerTagDefinition = removeTagDefinition;

// --- requests ------------------------------------------------------------------------------------

/** Reads a server's tag definitions (members may); while a read runs, answers the current list. A failure passes to the caller. */
export async function fetchTagDefinitions(serverId: string): Promise<ServerTagDefinition[]> {
  if (serverTagState._loading[serverId]) return serverTagState.definitions[serverId] ?? [];
  serverTagState._loading[serverId] = true;
  try {
    const answer = await apiFetch<{ tags?: ServerTagDefinition[] } | null>(API_ENDPOINTS.SERVER_TAGS(serverId));
    setTagDefinitions(serverId, Array.isArray(answer?.tags) ? answer.tags : []);
    return serverTagState.definitions[serverId] ?? [];
  } finally {
    delete serverTagState._loading[serverId];
  }
}

export interface TagFields {
  name?: string;
  color?: string;
  position?: number;
  icon?: File | Blob | null;
}

/** The multipart form of a tag: the given text fields, then the icon file. */
function tagForm(fields: TagFields): FormData {
  const form = new FormData();
  if (fields.name !== undefined) form.append('name', fields.name);
  if (fields.color !== undefined) form.append('color', fields.color);
  if (fields.position !== undefined) form.append('position', String(fields.position));
  if (fields.icon) form.append('icon', fields.icon);
  return form;
}

/** Defines a tag; answers it. The store learns of it from its creation event. */
export async function createTagDefinition(serverId: string, fields: TagFields): Promise<ServerTagDefinition | undefined> {
  const answer = await apiFetch<{ tag?: ServerTagDefinition }>(API_ENDPOINTS.SERVER_TAGS(serverId), { method: 'POST', body: tagForm(fields) });
  return answer?.tag;
}

export async function editTagDefinition(serverId: string, tagId: string, changes: TagFields): Promise<void> {
  await apiFetch(API_ENDPOINTS.SERVER_TAG(serverId, tagId), { method: 'PATCH', body: tagForm(changes) });
}

export async function deleteTagDefinition(serverId: string, tagId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.SERVER_TAG(serverId, tagId), { method: 'DELETE' });
}

/** Shows one of the server's tags on one's own member record. */
export async function setMemberTag(serverId: string, userId: string, tagId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.SET_MEMBER_TAG(serverId, userId), { method: 'PUT', body: { tagId } });
}

/** Shows no tag on one's own member record. */
export async function clearMemberTag(serverId: string, userId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.CLEAR_MEMBER_TAG(serverId, userId), { method: 'DELETE' });
}
