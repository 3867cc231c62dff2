// What the composer and the views around it read of the pieces around them:
// the narrow layout query, the user's time-out in a server and the server's
// restrictions on @everyone (from the data layer), the game the user is
// playing (none: no activity is detected) and the open state of the
// expression picker (which has no panels of its own).
import { useEffect, useState } from 'react';
import { proxy } from 'valtio';
export { formatTimeoutRemaining, useMyTimeoutRemaining } from '../../core/profiles/index.ts';
export { getAdminRestrictions } from '../../core/notifications/index.ts';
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
