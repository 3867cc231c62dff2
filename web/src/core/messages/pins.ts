// Pinned messages per channel, as the back end lists them, with pin and unpin
// applied at once and undone when the back end refuses.
import { proxy, ref, useSnapshot } from 'valtio';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath, withQuery } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { logger } from '../logger.ts';
import { isObject, type Json } from '../records/index.ts';

const log = logger('PinStore');

export type PinRow = Json;

export interface PinState {
  pins: Record<string, PinRow[]>;
  pinnedMessageIds: Record<string, Set<string>>;
  loading: Record<string, boolean>;
  hasMore: Record<string, boolean>;
}

export const pinState = proxy<PinState>({ pins: {}, pinnedMessageIds: {}, loading: {}, hasMore: {} });

/** A pin row's message id: `messageId`, else `id`, else `$id`. */
export function pinRowId(row: PinRow): string | null {
  for (const key of ['messageId', 'id', '$id']) {
    const value = row[key];
    if (typeof value === 'string' && value !== '') return value;
  }
  return null;
}

function setRows(channelId: string, rows: PinRow[]): void {
  pinState.pins[channelId] = rows;
  pinState.pinnedMessageIds[channelId] = ref(new Set(rows.map(pinRowId).filter((id): id is string => id !== null)));
}

function pinsPath(channelId: string, messageId?: string): string {
  const base = joinPath(API_ENDPOINTS.BASE_URL, 'api', 'channels', channelId, 'pins');
  return messageId === undefined ? base : joinPath(base, messageId);
}

function isLoaded(channelId: string): boolean {
  return pinState.pins[channelId] !== undefined;
}

export async function fetchPins(channelId: string, options: { force?: boolean } = {}): Promise<void> {
  if (pinState.loading[channelId]) return;
  if (isLoaded(channelId) && !options.force) return;
  pinState.loading[channelId] = true;
  try {
    const answer = await apiFetch<Json>(pinsPath(channelId));
    const rows = Array.isArray(answer?.pins) ? (answer.pins as unknown[]).filter(isObject) : [];
    setRows(channelId, rows);
    pinState.hasMore[channelId] = answer?.hasMore === true;
  } catch (error) {
    log.debug(`Loading the pins of ${channelId} failed:`, error);
  } finally {
    pinState.loading[channelId] = false;
  }
}

/** Snapshot of a channel's rows and ids, to put back after a refusal. */
function remember(channelId: string): { rows: PinRow[] | undefined } {
  return { rows: pinState.pins[channelId] ? [...pinState.pins[channelId]] : undefined };
}

function restore(channelId: string, saved: { rows: PinRow[] | undefined }): void {
  if (saved.rows) setRows(channelId, saved.rows);
  else {
    delete pinState.pins[channelId];
    delete pinState.pinnedMessageIds[channelId];
  }
}

export async function pinMessage(channelId: string, messageId: string, serverId: string): Promise<void> {
  const rows = pinState.pins[channelId] ?? [];
  const listed = rows.some((row) => pinRowId(row) === messageId);
  const added = listed ? rows : [{ messageId, id: messageId, pinnedAt: new Date().toISOString() }, ...rows];
  const hadId = pinState.pinnedMessageIds[channelId]?.has(messageId) ?? false;
  pinState.pins[channelId] = added;
  pinState.pinnedMessageIds[channelId] = ref(new Set([...(pinState.pinnedMessageIds[channelId] ?? []), messageId]));
  try {
    await apiFetch(withQuery(pinsPath(channelId, messageId), { serverId }), { method: 'PUT' });
  } catch (error) {
    if (!listed) pinState.pins[channelId] = (pinState.pins[channelId] ?? []).filter((row) => pinRowId(row) !== messageId);
    if (!hadId) {
      const ids = new Set(pinState.pinnedMessageIds[channelId] ?? []);
      ids.delete(messageId);
      pinState.pinnedMessageIds[channelId] = ref(ids);
    }
    throw error;
  }
  await fetchPins(channelId, { force: true });
}

export async function unpinMessage(channelId: string, messageId: string, serverId: string): Promise<void> {
  const saved = remember(channelId);
  const rows = (pinState.pins[channelId] ?? []).filter((row) => pinRowId(row) !== messageId);
  const ids = new Set(pinState.pinnedMessageIds[channelId] ?? []);
  ids.delete(messageId);
  pinState.pins[channelId] = rows;
  pinState.pinnedMessageIds[channelId] = ref(ids);
  try {
    await apiFetch(withQuery(pinsPath(channelId, messageId), { serverId }), { method: 'DELETE' });
  } catch (error) {
    restore(channelId, saved);
    throw error;
  }
}

/** "CHANNEL_PINS_UPDATE" from another member (or another of the user's sessions is ignored as the user's own). */
export function handleSocketUpdate(payload: Json): void {
  const channelId = typeof payload.channelId === 'string' ? payload.channelId : '';
  const messageId = typeof payload.messageId === 'string' ? payload.messageId : '';
  if (!channelId || !messageId) return;
  const me = authState.user?.$id || authState.user?.id;
  if (me && payload.pinnedBy === me) return;
  if (!isLoaded(channelId)) return;
  const known = pinState.pinnedMessageIds[channelId]?.has(messageId) ?? false;
  if (payload.isPinned) {
    if (known) return;
    const row: PinRow = isObject(payload.message)
      ? payload.message
      : { messageId, id: messageId, pinnedBy: payload.pinnedBy, pinnedAt: payload.pinnedAt };
    setRows(channelId, [row, ...(pinState.pins[channelId] ?? [])]);
  } else {
    if (!known) return;
    setRows(channelId, (pinState.pins[channelId] ?? []).filter((row) => pinRowId(row) !== messageId));
  }
  void fetchPins(channelId, { force: true });
}

/** Removes deleted messages from a channel's loaded pins. */
export function removeDeletedPins(channelId: string, messageIds: readonly string[]): void {
  if (!isLoaded(channelId) || messageIds.length === 0) return;
  const gone = new Set(messageIds);
  const rows = pinState.pins[channelId] ?? [];
  const kept = rows.filter((row) => !gone.has(pinRowId(row) ?? ''));
  if (kept.length !== rows.length) setRows(channelId, kept);
}

export function isMessagePinned(channelId: string, messageId: string): boolean {
  return pinState.pinnedMessageIds[channelId]?.has(messageId) ?? false;
}

export function clearChannel(channelId: string): void {
  delete pinState.pins[channelId];
  delete pinState.pinnedMessageIds[channelId];
  delete pinState.loading[channelId];
}

export const pinActions = {
  fetchPins,
  pinMessage,
  unpinMessage,
  handleSocketUpdate,
  removeDeletedPins,
  isMessagePinned,
  clearChannel,
};

/** The pin store with its operations; re-renders on the fields a view reads. */
export function usePinStore() {
  const snapshot = useSnapshot(pinState);
  return { ...snapshot, ...pinActions };
}
