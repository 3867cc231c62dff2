// Read hooks of the forum store.
import { useSnapshot } from 'valtio';
import type { Message, ThreadCategory, ThreadPost } from '../records/index.ts';
import { emptyListing, threadState, type ThreadListing } from './state.ts';

const EMPTY_LISTING = emptyListing();
const NO_CATEGORIES: ThreadCategory[] = [];

export function useThreadChannel(channelId: string): ThreadListing {
  const snap = useSnapshot(threadState);
  return (snap.byChannel[channelId] as ThreadListing | undefined) ?? EMPTY_LISTING;
}

export function useThreadPost(postId: string): ThreadPost | null {
  const snap = useSnapshot(threadState);
  return (snap.postDetail[postId] as ThreadPost | undefined) ?? null;
}

export function useThreadPostDeleted(postId: string): boolean {
  return Boolean(useSnapshot(threadState).deletedPosts[postId]);
}

export function usePostMessages(postId: string): { messages: Message[]; hasMore: boolean; loading: boolean; error: string | null } {
  const list = useSnapshot(threadState).postMessages[postId];
  return {
    messages: (list?.messages as Message[] | undefined) ?? [],
    hasMore: list?.hasMore ?? false,
    loading: list?.loading ?? false,
    error: list?.error ?? null,
  };
}

export function useThreadCategories(serverId: string): ThreadCategory[] {
  return (useSnapshot(threadState).categories[serverId] as ThreadCategory[] | undefined) ?? NO_CATEGORIES;
}
