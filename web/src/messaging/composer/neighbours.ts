// What the composer and the views around it read of pieces that arrive with
// later issues, in the least form that keeps the composer right: the narrow
// layout query of the shell, the user's time-out in a server, the server's
// restrictions on @everyone, the game the user is playing, and the open state
// of the expression picker (whose emoji, GIF and sticker panels come later).
import { useEffect, useState } from 'react';
import { proxy, useSnapshot } from 'valtio';
import { t } from '@lingui/core/macro';
import { profileStandInState } from '../../core/profiles/profileHooks.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { MOBILE_MAX_WIDTH } from '../../shell/styles/tokens.ts';

const NARROW_QUERY = `(max-width: ${MOBILE_MAX_WIDTH}.98px)`;

/** True while the window is narrower than the 768 px breakpoint. */
export function useIsNarrowLayout(): boolean {
  const [narrow, setNarrow] = useState(() => (typeof window !== 'undefined' && window.matchMedia?.(NARROW_QUERY).matches) || false);
  useEffect(() => {
    const query = window.matchMedia?.(NARROW_QUERY);
    if (!query) return;
    const update = () => setNarrow(query.matches);
    update();
    query.addEventListener('change', update);
    return () => query.removeEventListener('change', update);
  }, []);
  return narrow;
}

/** Milliseconds left of the signed-in user's time-out in a server (0: none), ticking each second. */
export function useMyTimeoutRemaining(serverId: string | null | undefined): number {
  const profiles = useSnapshot(profileStandInState);
  const store = useSnapshot(serverStoreState);
  const until = serverId ? (profiles.timeouts[serverId] ?? store.myMemberData[serverId]?.timeoutUntil ?? null) : null;
  const end = until ? Date.parse(until) : NaN;
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!Number.isFinite(end) || end <= Date.now()) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [end]);
  return Number.isFinite(end) ? Math.max(0, end - now) : 0;
}

/** "1h 5m", "4m 10s", "12s". */
export function formatTimeoutRemaining(ms: number): string {
  const total = Math.max(0, Math.ceil(ms / 1000));
  const days = Math.floor(total / 86400);
  const hours = Math.floor((total % 86400) / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  if (days > 0) return t`${days}d ${hours}h`;
  if (hours > 0) return t`${hours}h ${minutes}m`;
  if (minutes > 0) return t`${minutes}m ${seconds}s`;
  return t`${seconds}s`;
}

export interface AdminRestrictions {
  suppressEveryone: boolean;
}

/** The server's restrictions on mentions; none until the notification settings bring them. */
export async function getAdminRestrictions(_serverId: string): Promise<AdminRestrictions> {
  return { suppressEveryone: false };
}

export interface PlayingGame {
  appId: string;
  name: string;
  coverHash?: string | null;
  steamAppId?: string | null;
}

/** The game the user is playing, once activity detection reports it. */
export function usePlayingGame(): PlayingGame | null {
  return null;
}

export type ExpressionTab = 'emoji' | 'gif' | 'sticker';

/** The expression picker's open state, one per window. */
export const pickerState = proxy({ isOpen: false, activeTab: 'emoji' as ExpressionTab, channelId: null as string | null });

export function openPicker(tab: ExpressionTab, channelId: string | null): void {
  Object.assign(pickerState, { isOpen: true, activeTab: tab, channelId });
}

export function togglePicker(tab: ExpressionTab, channelId: string | null): void {
  if (pickerState.isOpen && pickerState.activeTab === tab && pickerState.channelId === channelId) closePicker();
  else openPicker(tab, channelId);
}

export function closePicker(): void {
  pickerState.isOpen = false;
}
