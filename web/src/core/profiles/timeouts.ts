// The signed-in user's timeouts per server: while one runs, the user cannot
// send there. Only running timeouts are kept; the remaining time counts down
// in the views.
import { useEffect, useState } from 'react';
import { proxy, useSnapshot } from 'valtio';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { isObject, type Json } from '../records/index.ts';
import { onSignOut } from '../lifecycle/index.ts';

export const memberTimeoutState = proxy({
  /** Server id to the end of the user's timeout there (ms since the epoch). */
  mine: {} as Record<string, number>,
});

function endOf(until: unknown): number | null {
  if (typeof until === 'number') return Number.isFinite(until) ? until : null;
  if (typeof until !== 'string' || until === '') return null;
  const ms = new Date(until).getTime();
  return Number.isNaN(ms) ? null : ms;
}

/** Stores a timeout that is still running; anything else (past, empty, unreadable) removes the server's entry. */
export function setMyTimeout(serverId: string, until: string | number | null | undefined): void {
  const end = endOf(until);
  if (end !== null && end > Date.now()) memberTimeoutState.mine[serverId] = end;
  else if (serverId in memberTimeoutState.mine) delete memberTimeoutState.mine[serverId];
}

/** Reads the user's timeout in a server again (after a send was refused for it); failures are ignored. */
export async function refreshMyTimeout(serverId: string): Promise<void> {
  const userId = authState.user?.$id || authState.user?.id;
  if (!userId) return;
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.MEMBER_TIMEOUT(serverId, userId));
    setMyTimeout(serverId, isObject(answer) ? (answer.timeoutUntil as string | null | undefined) ?? null : null);
  } catch {
    // The next session bundle brings it again.
  }
}

export function resetTimeouts(): void {
  memberTimeoutState.mine = {};
}

/** Whole seconds left of the user's timeout in a server (0 without one), ticking every second until it ends. */
export function useMyTimeoutRemaining(serverId: string | null | undefined): number {
  const end = useSnapshot(memberTimeoutState).mine[serverId ?? ''];
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (end === undefined || end <= Date.now()) return;
    const timer = setInterval(() => {
      const time = Date.now();
      setNow(time);
      if (time >= end) clearInterval(timer);
    }, 1000);
    return () => clearInterval(timer);
  }, [end]);
  return end === undefined ? 0 : Math.max(0, Math.ceil((end - now) / 1000));
}

const pad = (value: number) => String(value).padStart(2, '0');

/** "2d 3h" from a day on, "1:00:05" with hours, "0:59" below an hour. */
export function formatTimeoutRemaining(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  const days = Math.floor(total / 86_400);
  if (days > 0) {
    const hours = Math.floor((total % 86_400) / 3600);
    return hours > 0 ? `${days}d ${hours}h` : `${days}d`;
  }
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const secs = total % 60;
  return hours > 0 ? `${hours}:${pad(minutes)}:${pad(secs)}` : `${minutes}:${pad(secs)}`;
}

onSignOut('stores', resetTimeouts);
