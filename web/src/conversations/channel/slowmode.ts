// Slow mode: the time of the user's last send per channel, shared by every
// pane and kept in local storage, and the countdown a channel view shows.
import { useCallback, useEffect, useState } from 'react';
import { proxy, subscribe } from 'valtio';

export const SLOWMODE_STORAGE_KEY = 'slowmode-storage';

/** Channel id to the epoch milliseconds of the last send. */
export function parseSlowmodeRecord(raw: string | null): Record<string, number> {
  if (!raw) return {};
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!parsed || typeof parsed !== 'object') return {};
    const record = parsed as { state?: { lastSendTimestamps?: unknown }; lastSendTimestamps?: unknown };
    const map = record.state?.lastSendTimestamps ?? record.lastSendTimestamps ?? parsed;
    const out: Record<string, number> = {};
    if (map && typeof map === 'object') for (const [id, at] of Object.entries(map)) if (typeof at === 'number') out[id] = at;
    return out;
  } catch {
    return {};
  }
}

function load(): Record<string, number> {
  try {
    return parseSlowmodeRecord(localStorage.getItem(SLOWMODE_STORAGE_KEY));
  } catch {
    return {};
  }
}

export const slowmodeState = proxy({ lastSendTimestamps: load() });

subscribe(slowmodeState, () => {
  try {
    localStorage.setItem(SLOWMODE_STORAGE_KEY, JSON.stringify({ state: { lastSendTimestamps: slowmodeState.lastSendTimestamps }, version: 0 }));
  } catch {
    // The countdown stays right for this page.
  }
});

/** Milliseconds left before the next send may go. */
export function slowmodeRemainingMs(slowModeSeconds: number, lastSend: number | undefined, now: number): number {
  if (slowModeSeconds <= 0 || lastSend === undefined) return 0;
  return Math.max(0, slowModeSeconds * 1000 - (now - lastSend));
}

/** Ends of countdowns the back end asked for that the channel's own setting would not give (kept for the page). */
const serverUntil: Record<string, number> = {};

export function useSlowmodeCountdown(channelId: string | null, slowModeSeconds: number, canBypass: boolean) {
  const read = useCallback(() => {
    if (!channelId) return 0;
    const now = Date.now();
    const own = slowmodeRemainingMs(slowModeSeconds, slowmodeState.lastSendTimestamps[channelId], now);
    return Math.ceil(Math.max(own, (serverUntil[channelId] ?? 0) - now) / 1000);
  }, [channelId, slowModeSeconds]);
  const [remaining, setRemaining] = useState(read);
  const [shownFor, setShownFor] = useState(channelId);
  if (shownFor !== channelId) {
    setShownFor(channelId);
    setRemaining(read());
  }
  const ticking = !canBypass && (slowModeSeconds > 0 || remaining > 0);
  useEffect(() => {
    if (!ticking) return;
    const timer = setInterval(() => setRemaining(read()), 1000);
    return () => clearInterval(timer);
  }, [ticking, read]);

  const recordSend = useCallback(() => {
    if (!channelId || slowModeSeconds <= 0) return;
    slowmodeState.lastSendTimestamps[channelId] = Date.now();
    setRemaining(slowModeSeconds);
  }, [channelId, slowModeSeconds]);

  /** The back end refused a send for slow mode: exactly `seconds` remain. */
  const syncFromServer = useCallback(
    (seconds: number) => {
      if (!channelId) return;
      const now = Date.now();
      slowmodeState.lastSendTimestamps[channelId] = now - (slowModeSeconds - seconds) * 1000;
      serverUntil[channelId] = now + seconds * 1000;
      setRemaining(Math.ceil(seconds));
    },
    [channelId, slowModeSeconds],
  );

  const slowmodeRemaining = canBypass ? 0 : Math.max(0, remaining);
  return { isSlowmodeActive: slowmodeRemaining > 0, slowmodeRemaining, canBypass, recordSend, syncFromServer };
}
