// Measures the latency to each media region the back end names and reports it, so calls land on a
// nearby media server: one warm-up and three timed requests per region, one region after another.
import { logger } from '../core/logger.ts';
import { socketService } from '../core/realtime/index.ts';

const log = logger('VoiceRegions');

export const PROBE = { timedRequests: 3, timeoutMs: 4000, firstRunDelayMs: 3000, repeatMs: 600_000 } as const;

export interface VoiceRegion {
  id: string;
  pingUrl: string;
}

type Sender = (event: string, payload: unknown) => void;

let regions: VoiceRegion[] = [];
let repeatTimer: ReturnType<typeof setInterval> | null = null;
let running = false;
let onlineListening = false;
let sender: Sender = (event, payload) => void socketService.emit(event, payload);
const lastPings: Record<string, number> = {};

/** The last reported results, merged over earlier ones. */
export const lastRegionPings: Readonly<Record<string, number>> = lastPings;

/** Replaces how results go to the back end (tests). */
export function setRegionPingSender(next: Sender | null): void {
  sender = next ?? ((event, payload) => void socketService.emit(event, payload));
}

function validRegion(entry: unknown): entry is VoiceRegion {
  if (typeof entry !== 'object' || entry === null) return false;
  const { id, pingUrl } = entry as Record<string, unknown>;
  if (typeof id !== 'string' || typeof pingUrl !== 'string') return false;
  try {
    const url = new URL(pingUrl);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

/** The probe URL of a request: a cache-busting "_=" parameter, the time in base 36 and the index. */
export function probeUrl(pingUrl: string, index: number, now = Date.now()): string {
  return `${pingUrl}${pingUrl.includes('?') ? '&' : '?'}_=${now.toString(36)}${index}`;
}

async function timedRequest(pingUrl: string, index: number): Promise<number | null> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), PROBE.timeoutMs);
  try {
    const started = performance.now();
    await fetch(probeUrl(pingUrl, index), { mode: 'no-cors', cache: 'no-store', signal: controller.signal });
    return performance.now() - started;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

async function measureRegion(region: VoiceRegion): Promise<number | null> {
  if ((await timedRequest(region.pingUrl, 0)) === null) return null;
  const times: number[] = [];
  for (let index = 1; index <= PROBE.timedRequests; index += 1) {
    const time = await timedRequest(region.pingUrl, index);
    if (time !== null) times.push(time);
  }
  return times.length > 0 ? Math.round(Math.min(...times)) : null;
}

/** Measures every region once and reports the results. */
export async function runRegionProbes(): Promise<void> {
  if (running || regions.length < 2 || (typeof navigator !== 'undefined' && navigator.onLine === false)) return;
  running = true;
  try {
    const results: Record<string, number> = {};
    for (const region of [...regions]) {
      const time = await measureRegion(region);
      if (time !== null) results[region.id] = time;
    }
    if (Object.keys(results).length === 0) {
      log.info('No voice region answered the probe — the server will place calls by country');
      return;
    }
    Object.assign(lastPings, results);
    sender('voiceRegionPings', { pings: results });
  } catch (error) {
    log.warn('Voice region probe failed:', error);
  } finally {
    running = false;
  }
}

/** Takes the regions of a "VOICE_REGIONS" event and schedules the measurements. */
export function handleVoiceRegions(payload: unknown): void {
  const list = (payload as { regions?: unknown } | null)?.regions;
  regions = Array.isArray(list) ? list.filter(validRegion).map(({ id, pingUrl }) => ({ id, pingUrl })) : [];
  if (regions.length < 2) {
    if (repeatTimer) clearInterval(repeatTimer);
    repeatTimer = null;
    return;
  }
  setTimeout(() => void runRegionProbes(), PROBE.firstRunDelayMs);
  if (!repeatTimer) repeatTimer = setInterval(() => void runRegionProbes(), PROBE.repeatMs);
  if (!onlineListening && typeof window !== 'undefined') {
    onlineListening = true;
    window.addEventListener('online', () => void runRegionProbes());
  }
}
