// The outgoing message queue: posts new messages with at most five requests in
// flight, retries transient failures with a doubling back-off, waits out
// untyped rate limits, parks while the browser is offline, and settles one
// completion per message. The back end's answer replaces the optimistic copy
// at once; the realtime echo meets it in the buffer's nonce reconciliation.
import { ApiError, apiFetch } from '../api/index.ts';
import { API_ENDPOINTS, thrownErrorText } from '../api/index.ts';
import { getJWT } from '../auth/index.ts';
import { logger } from '../logger.ts';
import { getBuffer, markOptimisticFailed, receiveRealtimeMessage } from './actions.ts';
import { enrichMessages } from './fetch.ts';
import { refreshMyTimeout } from '../profiles/index.ts';
import { isObject, type Json, type Message } from '../records/index.ts';
import { onSignOut } from '../lifecycle/index.ts';

const log = logger('MessageQueue');

export const MAX_CONCURRENT_SENDS = 5;
export const SEND_MAX_RETRIES = 3;
export const INITIAL_BACKOFF_MS = 200;
export const MAX_BACKOFF_MS = 10_000;
export const DEFAULT_RATE_LIMIT_WAIT_S = 5;

export interface SendJob {
  nonce: string;
  channelId: string;
  payload: Json;
  jwt: string | null;
  retries: number;
  maxRetries: number;
  backoffMs: number;
  createdAt: number;
}

export type SendCompletion =
  | { success: true; message: Message }
  | { success: false; error: string; type?: string; reason?: string; retryAfter?: number };

const waiting: SendJob[] = [];
const inFlight = new Set<string>();
const retryTimers = new Map<string, { timer: ReturnType<typeof setTimeout>; channelId: string }>();
const completions = new Map<string, (result: SendCompletion) => void>();
let online = typeof navigator === 'undefined' ? true : navigator.onLine !== false;
let drainScheduled = false;
/** Bumped at sign-out, so that sends still in flight then leave no trace. */
let generation = 0;

if (typeof window !== 'undefined') {
  window.addEventListener('online', () => {
    online = true;
    log.info('Back online — draining send queue');
    scheduleDrain();
  });
  window.addEventListener('offline', () => {
    online = false;
    log.info('Went offline — parking send queue');
  });
}

/** Registers the completion of a nonce; call it before `enqueue`. */
export function createSendPromise(nonce: string): Promise<SendCompletion> {
  return new Promise((resolve) => completions.set(nonce, resolve));
}

function settle(nonce: string, result: SendCompletion): void {
  const resolve = completions.get(nonce);
  if (!resolve) return;
  completions.delete(nonce);
  resolve(result);
}

export function enqueue(nonce: string, channelId: string, payload: Json, jwt: string | null): void {
  waiting.push({
    nonce,
    channelId,
    payload: { ...payload, nonce },
    jwt,
    retries: 0,
    maxRetries: SEND_MAX_RETRIES,
    backoffMs: INITIAL_BACKOFF_MS,
    createdAt: Date.now(),
  });
  scheduleDrain();
}

function scheduleDrain(): void {
  if (drainScheduled) return;
  drainScheduled = true;
  queueMicrotask(() => {
    drainScheduled = false;
    drain();
  });
}

function drain(): void {
  while (online && inFlight.size < MAX_CONCURRENT_SENDS && waiting.length > 0) {
    const job = waiting.shift()!;
    inFlight.add(job.nonce);
    void send(job);
  }
}

function fail(job: SendJob, error: string, type?: string, reason?: string, retryAfter?: number): void {
  log.warn(`Queue: send failed ${job.nonce}: ${error}`);
  const buffer = getBuffer(job.channelId);
  if (buffer) markOptimisticFailed(buffer, job.nonce, error, type, reason);
  const result: SendCompletion = { success: false, error };
  if (type !== undefined) result.type = type;
  if (reason !== undefined) result.reason = reason;
  if (retryAfter !== undefined) result.retryAfter = retryAfter;
  settle(job.nonce, result);
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** Puts the job back in front after `delayMs`, with a fresh token. */
function retryLater(job: SendJob, delayMs: number): void {
  const started = generation;
  const timer = setTimeout(() => {
    retryTimers.delete(job.nonce);
    getJWT()
      .then((token) => {
        job.jwt = token;
      })
      .catch(() => {})
      .finally(() => {
        if (started !== generation) return;
        waiting.unshift(job);
        scheduleDrain();
      });
  }, delayMs);
  retryTimers.set(job.nonce, { timer, channelId: job.channelId });
}

async function send(job: SendJob): Promise<void> {
  const started = generation;
  let answer: unknown;
  let status = 0;
  try {
    const response = await apiFetch<Response>(API_ENDPOINTS.SEND_MESSAGE, { method: 'POST', body: job.payload, raw: true });
    status = response.status;
    answer = await response.json();
  } catch (error) {
    if (started !== generation) return;
    inFlight.delete(job.nonce);
    handleThrown(job, error);
    return;
  }
  if (started !== generation) return;
  inFlight.delete(job.nonce);

  const body: Json = isObject(answer) ? answer : {};
  if (text(body.id)) {
    try {
      if (getBuffer(job.channelId)) {
        const [message] = enrichMessages([body]);
        receiveRealtimeMessage(job.channelId, { ...message, nonce: job.nonce, _nonce: job.nonce }, true);
      }
    } catch (error) {
      log.error(`HTTP-side reconcile failed for ${job.nonce}:`, error);
    }
    log.debug(`Queue: sent ${job.nonce} → ${String(body.id)}`);
    settle(job.nonce, { success: true, message: body as Message });
  } else {
    fail(job, text(body.message) ?? text(body.error) ?? `HTTP ${status}`, text(body.type));
  }
  scheduleDrain();
}

function handleThrown(job: SendJob, error: unknown): void {
  if (!online) {
    log.info(`Queue: offline during ${job.nonce}, re-queuing`);
    waiting.unshift(job);
    return;
  }
  if (error instanceof ApiError && error.status >= 400 && error.status < 500) {
    const body: Json = isObject(error.body) ? error.body : {};
    const message = text(body.message) ?? text(body.error) ?? error.message;
    const type = text(body.type);
    if (error.status === 429) {
      if (type) {
        fail(job, message, type, text(body.reason), typeof body.retryAfter === 'number' ? body.retryAfter : undefined);
      } else {
        const seconds = typeof body.retryAfter === 'number' && body.retryAfter >= 0 ? body.retryAfter : DEFAULT_RATE_LIMIT_WAIT_S;
        log.warn(`Queue: rate limited on ${job.nonce}, waiting ${seconds}s`);
        retryLater(job, seconds * 1000);
      }
    } else {
      fail(job, message, type, text(body.reason));
      const serverId = job.payload.serverId;
      if (type === 'user_forbidden_timed_out' && typeof serverId === 'string') {
        refreshMyTimeout(serverId).catch(() => {});
      }
    }
  } else if (job.retries < job.maxRetries) {
    job.retries += 1;
    log.warn(`Queue: network error on ${job.nonce}, retry ${job.retries}/${job.maxRetries}`);
    const delay = job.backoffMs;
    job.backoffMs = Math.min(job.backoffMs * 2, MAX_BACKOFF_MS);
    retryLater(job, delay);
  } else {
    fail(job, thrownErrorText(error) ?? String(error));
  }
  scheduleDrain();
}

/** Every waiting and retrying job of a conversation ends "Cancelled"; sends in flight carry on. */
export function cancelPendingSends(channelId: string): void {
  for (let index = waiting.length - 1; index >= 0; index -= 1) {
    if (waiting[index].channelId !== channelId) continue;
    const [job] = waiting.splice(index, 1);
    settle(job.nonce, { success: false, error: 'Cancelled' });
  }
  for (const [nonce, entry] of retryTimers) {
    if (entry.channelId !== channelId) continue;
    clearTimeout(entry.timer);
    retryTimers.delete(nonce);
    settle(nonce, { success: false, error: 'Cancelled' });
  }
}

export function getQueueStats(): { queued: number; active: number; retrying: number } {
  return { queued: waiting.length, active: inFlight.size, retrying: retryTimers.size };
}

/** Sign-out: nothing more is sent, and every registered completion ends "Logged out". */
export function resetQueue(): void {
  generation += 1;
  waiting.length = 0;
  inFlight.clear();
  for (const entry of retryTimers.values()) clearTimeout(entry.timer);
  retryTimers.clear();
  for (const nonce of [...completions.keys()]) settle(nonce, { success: false, error: 'Logged out' });
}

// Messages still waiting go before the buffers they belong to (a sign-out of the user).
onSignOut('outbox', resetQueue);
