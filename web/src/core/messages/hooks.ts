// The message store's view hooks. Each re-renders only on the store fields it
// reads; a window is an immutable list, so a new list means a change.
import { useCallback } from 'react';
import { useSnapshot } from 'valtio';
import type { Message } from '../records/index.ts';
import { getScrollPosition } from './actions.ts';
import { messageState, type MessageBuffer, type ScrollRecord } from '../messageStore/index.ts';

const EMPTY: readonly Message[] = Object.freeze([]);

type BufferView = Readonly<MessageBuffer>;

function useBuffer(id: string | null | undefined): BufferView | null {
  const snapshot = useSnapshot(messageState);
  const key = id === undefined ? snapshot.activeChannelId : id;
  return key ? ((snapshot.channels[key] as BufferView | undefined) ?? null) : null;
}

export function useActiveChannelId(): string | null {
  return useSnapshot(messageState).activeChannelId;
}

export function useIsDMContext(): boolean {
  return useSnapshot(messageState).isDMContext;
}

export function useActiveBuffer(): BufferView | null {
  return useBuffer(undefined);
}

export function useChannelBuffer(id: string | null): BufferView | null {
  return useBuffer(id);
}

/** The window of a conversation (the active one when no id is given); an empty list when none. */
export function useMessageList(id?: string | null): readonly Message[] {
  return useBuffer(id)?.messages ?? EMPTY;
}

export function useChannelMessages(id: string | null): readonly Message[] {
  return useMessageList(id);
}

export interface MessageLoading {
  isLoading: boolean;
  isLoadingOlder: boolean;
  isLoadingNewer: boolean;
  hasMore: boolean;
  hasNewer: boolean;
  ready: boolean;
  fetchError: string | null;
}

export function useMessageLoading(id?: string | null): MessageLoading {
  const buffer = useBuffer(id);
  return {
    isLoading: buffer?.isLoadingInitial ?? false,
    isLoadingOlder: buffer?.isLoadingOlder ?? false,
    isLoadingNewer: buffer?.isLoadingNewer ?? false,
    hasMore: buffer?.hasMoreBefore ?? true,
    hasNewer: buffer?.hasMoreAfter ?? false,
    ready: buffer?.ready ?? false,
    fetchError: buffer?.fetchError ?? null,
  };
}

export function useChannelLoading(id: string | null): MessageLoading {
  return useMessageLoading(id);
}

/** Live messages missed while the window was away from the live end, and a way to dismiss the notice. */
export function useGapIndicator(id?: string | null): { gapCount: number; dismiss: () => void } {
  const snapshot = useSnapshot(messageState);
  const key = id === undefined || id === null ? snapshot.activeChannelId : id;
  const gapCount = key ? (snapshot.channels[key]?.gapCount ?? 0) : 0;
  const dismiss = useCallback(() => {
    const buffer = key ? messageState.channels[key] : undefined;
    if (buffer) buffer.gapCount = 0;
  }, [key]);
  return { gapCount, dismiss };
}

export function useReplyState(): { replyingTo: Message | null; replyMessages: Record<string, Message> } {
  const snapshot = useSnapshot(messageState);
  return {
    replyingTo: snapshot.replyingTo as Message | null,
    replyMessages: snapshot.replyMessages as Record<string, Message>,
  };
}

export function useReplyMessages(): Record<string, Message> {
  return useSnapshot(messageState).replyMessages as Record<string, Message>;
}

export function useGoneReplyParents(): Record<string, true> {
  return useSnapshot(messageState).goneReplyParents;
}

/** The saved scroll record (not observed: read when the list mounts). */
export function useScrollPosition(id: string | null): ScrollRecord | null {
  return id ? getScrollPosition(id) : null;
}
