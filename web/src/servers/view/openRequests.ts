// The requests of a server's open as its view will need them: the newest page
// of the channel it opens on and, when the member panel will show (a wide
// window, the panel not collapsed, not a threads channel), the member list's
// first window.
import { startServerOpen } from '../../core/serverOpen/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { usePanelLayoutStore } from '../../shell/layout/panelLayoutStore.ts';
import { FIRST_WINDOW } from '../members/memberWindow.ts';

/** The server view's narrow layout, which shows the member panel only on demand. */
export const NARROW_QUERY = '(max-width: 767px)';

export function requestServerOpen(serverId: string, channelId: string | null): void {
  const channel = channelId ? serverStoreState.serverChannels[serverId]?.find((candidate) => candidate.id === channelId) : undefined;
  const narrow = typeof window !== 'undefined' && (window.matchMedia?.(NARROW_QUERY).matches ?? false);
  const membersShown = !narrow && !usePanelLayoutStore.getState().collapsed.memberList && channel?.type !== 'threads';
  startServerOpen(serverId, { channelId, memberRows: membersShown ? FIRST_WINDOW : 0 });
}
