// The reconnect controller: recovers a dropped media connection within a two-minute budget,
// waiting between attempts with growing, jittered delays. Time spent offline does not count, and
// an attempt that completes after a reset (a newer move or leave) is discarded.
import { proxy } from 'valtio';
import { logger } from '../core/logger.ts';

const log = logger('VoiceReconnect');

export const RECONNECT_BUDGET_MS = 120_000;
export const RECONNECT_DELAYS_MS = [2000, 4000, 8000, 15000] as const;
const MIN_DELAY_MS = 500;

export const reconnectState = proxy({ isReconnecting: false, hasFailed: false, error: null as string | null });

type Callback = () => Promise<unknown>;

let callback: Callback | null = null;
let retryTimer: ReturnType<typeof setTimeout> | null = null;
let attempts = 0;
let running = false;
let generation = 0;
let windowStart: number | null = null;
let offlineSince: number | null = null;
let lastError: string | null = null;
let onlineListener: (() => void) | null = null;
/** Called when a discarded reconnect finds no call any more (the device is reset). */
let afterCancelledReconnect: () => void = () => {};

export function setReconnectCallback(next: Callback | null): void {
  callback = next;
}

export function setCancelledReconnectHandler(handler: () => void): void {
  afterCancelledReconnect = handler;
}

function clearTimer(): void {
  if (retryTimer) clearTimeout(retryTimer);
  retryTimer = null;
}

function stopWaitingForOnline(): void {
  if (onlineListener) window.removeEventListener('online', onlineListener);
  onlineListener = null;
}

function fail(message: string): void {
  clearTimer();
  stopWaitingForOnline();
  Object.assign(reconnectState, { isReconnecting: false, hasFailed: true, error: message });
  attempts = 0;
  windowStart = null;
}

/** The wait before the next attempt: the step's delay with up to ±25 % jitter, at least 500 ms. */
export function nextDelay(attempt: number, random: () => number = Math.random): number {
  const base = RECONNECT_DELAYS_MS[Math.min(Math.max(attempt, 1), RECONNECT_DELAYS_MS.length) - 1];
  const jitter = (random() * 2 - 1) * 0.25 * base;
  return Math.max(MIN_DELAY_MS, Math.round(base + jitter));
}

export function beginFallback(reason: string): void {
  if (!callback) {
    log.warn('No fallback callback registered');
    return;
  }
  if (running) return;
  clearTimer();
  const now = Date.now();
  windowStart ??= now;
  Object.assign(reconnectState, { isReconnecting: true, hasFailed: false, error: null });
  if (typeof navigator !== 'undefined' && navigator.onLine === false) {
    if (offlineSince === null) offlineSince = now;
    log.info('Device is offline — parking reconnect until connectivity returns');
    if (!onlineListener) {
      onlineListener = () => {
        stopWaitingForOnline();
        const away = offlineSince === null ? 0 : Date.now() - offlineSince;
        offlineSince = null;
        if (windowStart !== null) windowStart += away;
        log.info(`Back online after ${Math.round(away / 1000)}s — resuming reconnect`);
        beginFallback('online');
      };
      window.addEventListener('online', onlineListener);
    }
    return;
  }
  const left = RECONNECT_BUDGET_MS - (now - windowStart);
  if (left <= 0) {
    log.warn(`Reconnect window (${RECONNECT_BUDGET_MS / 1000}s) exhausted`);
    fail(lastError ?? 'Could not reconnect to voice');
    return;
  }
  attempts += 1;
  log.info(`LiveKit disconnect (${reason}) → attempt ${attempts}, ${Math.round(left / 1000)}s of budget left`);
  const mine = generation;
  running = true;
  const run = callback;
  void run().then(
    () => {
      running = false;
      if (mine !== generation) {
        log.info('Reconnect completed after cancellation — discarding');
        try {
          afterCancelledReconnect();
        } catch (error) {
          log.error('Failed to discard a cancelled reconnect:', error);
        }
      }
    },
    (error: unknown) => {
      running = false;
      if (mine !== generation) {
        log.debug('Reconnect failed after cancellation — not retrying');
        return;
      }
      const message = error instanceof Error && error.message ? error.message : 'Reconnection failed';
      log.error(`Attempt ${attempts} failed:`, error);
      lastError = message;
      const delay = nextDelay(attempts);
      const remaining = RECONNECT_BUDGET_MS - (Date.now() - (windowStart ?? Date.now()));
      if (remaining > delay) {
        reconnectState.error = message;
        log.info(`Next attempt in ${Math.round(delay / 1000)}s`);
        retryTimer = setTimeout(() => {
          retryTimer = null;
          beginFallback('auto-retry');
        }, delay);
      } else {
        fail(message);
      }
    },
  );
}

export function markConnected(): void {
  clearTimer();
  stopWaitingForOnline();
  attempts = 0;
  windowStart = null;
  offlineSince = null;
  lastError = null;
  Object.assign(reconnectState, { isReconnecting: false, hasFailed: false, error: null });
}

export function markReconnecting(): void {
  Object.assign(reconnectState, { isReconnecting: true, hasFailed: false, error: null });
}

/** The user's retry: a fresh budget. */
export function retryFallback(): void {
  attempts = 0;
  windowStart = null;
  lastError = null;
  reconnectState.hasFailed = false;
  reconnectState.error = null;
  beginFallback('user-retry');
}

export function resetState(): void {
  generation += 1;
  clearTimer();
  stopWaitingForOnline();
  attempts = 0;
  running = false;
  windowStart = null;
  offlineSince = null;
  lastError = null;
  Object.assign(reconnectState, { isReconnecting: false, hasFailed: false, error: null });
}
