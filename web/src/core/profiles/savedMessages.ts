// Saved messages: the user's bookmarks of messages, read newest first in
// pages of 50. Saving and unsaving show at once and are undone when refused.
import { proxy, useSnapshot } from 'valtio';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath, withQuery } from '../api/index.ts';
import { logger } from '../logger.ts';
import { isObject, type Json } from '../records/index.ts';
import { list } from '../records/index.ts';
import { onSignOut } from '../lifecycle/index.ts';

const log = logger('SavedMessages');

export const SAVED_PAGE_SIZE = 50;

export interface SavedMessage {
  messageId?: string;
  savedAt?: string;
  serverId?: string | null;
  channelId?: string | null;
  content?: string;
  authorId?: string;
  authorName?: string;
  authorAvatar?: string | null;
  [field: string]: unknown;
}

export interface SavedMessagesState {
  savedMessages: SavedMessage[];
  savedIds: Record<string, true>;
  loading: boolean;
  hasMore: boolean;
  cursor: string | null;
}

function initialState(): SavedMessagesState {
  return { savedMessages: [], savedIds: {}, loading: false, hasMore: true, cursor: null };
}

export const savedMessagesState = proxy<SavedMessagesState>(initialState());

const savedUrl = () => `${API_ENDPOINTS.BASE_URL}/api/users/saved-messages`;

/** Keeps the first row of each message id (rows without one are all kept). */
function firstOfEach(rows: SavedMessage[]): SavedMessage[] {
  const seen = new Set<string>();
  return rows.filter((row) => {
    if (typeof row.messageId !== 'string') return true;
    if (seen.has(row.messageId)) return false;
    seen.add(row.messageId);
    return true;
  });
}

export async function fetchSaved(reset = false): Promise<void> {
  const state = savedMessagesState;
  if (state.loading || (!reset && !state.hasMore)) return;
  state.loading = true;
  try {
    const before = reset ? undefined : (state.cursor ?? undefined);
    const answer = await apiFetch<unknown>(withQuery(savedUrl(), { limit: SAVED_PAGE_SIZE, before }));
    const page = (Array.isArray(answer) ? answer : isObject(answer) ? list(answer.savedMessages) : []).filter(isObject) as SavedMessage[];
    const expectMore = isObject(answer) && typeof answer.hasMore === 'boolean' ? answer.hasMore : page.length >= SAVED_PAGE_SIZE;
    const cursor = isObject(answer) && typeof answer.nextCursor === 'string' && answer.nextCursor ? answer.nextCursor : null;
    const rows = firstOfEach(reset ? page : [...state.savedMessages, ...page]);
    const ids: Record<string, true> = reset ? {} : { ...state.savedIds };
    for (const row of page) if (typeof row.messageId === 'string') ids[row.messageId] = true;
    Object.assign(state, { savedMessages: rows, savedIds: ids, cursor, hasMore: expectMore && cursor !== null });
  } catch (error) {
    log.error('Fetching saved messages failed:', error);
  } finally {
    state.loading = false;
  }
}

export async function saveMessage(message: Json): Promise<void> {
  const id = (typeof message.id === 'string' && message.id) || (typeof message.$id === 'string' && message.$id) || '';
  if (!id || savedMessagesState.savedIds[id]) return;
  savedMessagesState.savedIds[id] = true;
  try {
    const answer = await apiFetch<Json>(savedUrl(), {
      method: 'POST',
      body: {
        messageId: id,
        channelId: message.channelId,
        serverId: message.serverId,
        content: message.content,
        authorId: message.senderId ?? message.authorId,
        authorName: message.senderName ?? message.authorName,
        authorAvatar: message.senderAvatar ?? message.authorAvatar,
      },
    });
    const row = (isObject(answer) && isObject(answer.savedMessage) ? answer.savedMessage : answer) as SavedMessage;
    savedMessagesState.savedMessages = firstOfEach([{ messageId: id, ...row }, ...savedMessagesState.savedMessages]);
  } catch (error) {
    log.error('Saving the message failed:', error);
    delete savedMessagesState.savedIds[id];
  }
}

export async function unsaveMessage(messageId: string): Promise<void> {
  if (!savedMessagesState.savedIds[messageId]) return;
  const before = savedMessagesState.savedMessages;
  savedMessagesState.savedMessages = before.filter((row) => row.messageId !== messageId);
  delete savedMessagesState.savedIds[messageId];
  try {
    await apiFetch(joinPath(savedUrl(), messageId), { method: 'DELETE' });
  } catch (error) {
    log.error('Removing the saved message failed:', error);
    savedMessagesState.savedMessages = before;
    savedMessagesState.savedIds[messageId] = true;
  }
}

export function isSaved(messageId: string): boolean {
  return savedMessagesState.savedIds[messageId] === true;
}

export function resetSavedMessages(): void {
  Object.assign(savedMessagesState, initialState());
}

const savedActions = { fetchSaved, saveMessage, unsaveMessage, isSaved, resetSavedMessages };

/** The saved messages with their operations. */
export function useSavedMessagesStore() {
  const snapshot = useSnapshot(savedMessagesState);
  return { ...snapshot, ...savedActions };
}

onSignOut('stores', resetSavedMessages);
