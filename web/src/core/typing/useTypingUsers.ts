// The typists of a channel (or a forum post, or a direct conversation by the
// other user's id) for a view; re-renders only when that key changes.
import { useCallback, useSyncExternalStore } from 'react';
import { getTypingUsers, subscribeTyping, type TypingMap } from './typingStore.ts';

export function useTypingUsers(channelId: string | null | undefined, threadPostId?: string | null): TypingMap {
  const subscribe = useCallback(
    (onChange: () => void) => (channelId ? subscribeTyping(onChange, channelId, threadPostId) : () => {}),
    [channelId, threadPostId],
  );
  const read = useCallback(() => getTypingUsers(channelId ?? '', threadPostId), [channelId, threadPostId]);
  return useSyncExternalStore(subscribe, read, read);
}
