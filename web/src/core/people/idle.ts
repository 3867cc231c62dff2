// Idle detection: tells the back end when this tab's session goes idle (no
// input for 10 minutes while visible, 2 minutes while hidden) and when it is
// active again, with a keep-alive report at most every 5 minutes. A user who
// chose "dnd" or "invisible" is never reported: their choice stands.
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { logger } from '../logger.ts';
import { randomBase36 } from '../records/index.ts';
import { presenceState } from './presence.ts';

const log = logger('IdleDetection');

export const IDLE_CHECK_MS = 60_000;
export const IDLE_VISIBLE_MS = 600_000;
export const IDLE_HIDDEN_MS = 120_000;
export const KEEPALIVE_MS = 300_000;
export const PRESENCE_SESSION_KEY = 'velmor:presenceSessionId';

const INPUT_EVENTS = ['mousemove', 'mousedown', 'keydown', 'touchstart', 'scroll'] as const;

interface IdleRun {
  userId: string;
  lastInput: number;
  hiddenSince: number | null;
  idle: boolean;
  /** null until the first report. */
  lastKeepAlive: number | null;
  timer: ReturnType<typeof setInterval>;
}

let run: IdleRun | null = null;

/** This tab's presence session id, made on first use and kept for the tab's life. */
export function presenceSessionId(): string {
  try {
    const stored = sessionStorage.getItem(PRESENCE_SESSION_KEY);
    if (stored) return stored;
    const made = `s_${Date.now().toString(36)}_${randomBase36(8)}`;
    sessionStorage.setItem(PRESENCE_SESSION_KEY, made);
    return made;
  } catch {
    return `s_${Date.now().toString(36)}_${randomBase36(8)}`;
  }
}

function report(idle: boolean): Promise<void> {
  return apiFetch(`${API_ENDPOINTS.BASE_URL}/api/users/status/activity`, {
    method: 'PUT',
    body: { sessionId: presenceSessionId(), idle },
  }).then(
    () => undefined,
    (error: unknown) => log.debug('Idle report failed:', error),
  );
}

/** The user chose a status that idle reports must not override. */
function statusIsChosen(userId: string): boolean {
  const status = presenceState.presenceMap[userId]?.statusType;
  return status === 'dnd' || status === 'invisible';
}

function onInput(): void {
  if (!run) return;
  run.lastInput = Date.now();
  if (run.idle && !statusIsChosen(run.userId)) {
    run.idle = false;
    void report(false);
  }
}

function onVisibility(): void {
  if (!run) return;
  if (document.visibilityState === 'hidden') {
    run.hiddenSince = Date.now();
  } else {
    run.hiddenSince = null;
    onInput();
  }
}

function check(): void {
  if (!run || run.idle || statusIsChosen(run.userId)) return;
  const now = Date.now();
  if (run.lastKeepAlive === null || now - run.lastKeepAlive > KEEPALIVE_MS) {
    run.lastKeepAlive = now;
    void report(false);
  }
  const idleFor = run.hiddenSince !== null ? now - Math.max(run.lastInput, run.hiddenSince) : now - run.lastInput;
  const limit = run.hiddenSince !== null ? IDLE_HIDDEN_MS : IDLE_VISIBLE_MS;
  if (idleFor > limit) {
    run.idle = true;
    void report(true);
  }
}

/** Starts watching this tab for the signed-in user; a second call does nothing. */
export function startIdleDetection(userId: string): void {
  if (run || !userId) return;
  const now = Date.now();
  run = {
    userId,
    lastInput: now,
    hiddenSince: document.visibilityState === 'hidden' ? now : null,
    idle: false,
    lastKeepAlive: null,
    timer: setInterval(check, IDLE_CHECK_MS),
  };
  for (const name of INPUT_EVENTS) document.addEventListener(name, onInput, { passive: true });
  document.addEventListener('visibilitychange', onVisibility);
}

/** Stops watching and reports this session idle (it is going away). */
export function stopIdleDetection(): void {
  for (const name of INPUT_EVENTS) document.removeEventListener(name, onInput);
  document.removeEventListener('visibilitychange', onVisibility);
  if (!run) return;
  clearInterval(run.timer);
  run = null;
  void report(true);
}
