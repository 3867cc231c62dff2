// Which back-end base URL this page talks to, and whether it can be reached.
// The base URL is chosen once at page load (the stored choice of the last
// probe when it is still a known candidate, else the primary) and never
// switched while the page lives. In the background every candidate's status
// endpoint is probed; mirrors that back ends advertise are learnt when they
// are https and lie under a trusted domain; the fastest healthy one is stored
// for the next launch (with a 75 ms hysteresis in favour of the current one),
// and the result is published as a reachability state for the banner.
import { buildSettings } from '../buildSettings.ts';
import { logger } from '../logger.ts';

const log = logger('apiConfig');

export const ACTIVE_BACKEND_STORAGE_KEY = 'velmor-active-backend';
export const DISCOVERED_BACKENDS_STORAGE_KEY = 'velmor-discovered-backends';

/** A stored choice must beat the current back end by at least this much to replace it. */
export const SWITCH_HYSTERESIS_MS = 75;
export const DEFAULT_PROBE_TIMEOUT_MS = 5000;

export type ReachabilityKind = 'checking' | 'ok' | 'degraded' | 'backend-unreachable' | 'offline';

export interface ReachabilityState {
  state: ReachabilityKind;
  activeBackend: string | null;
  checks: unknown;
  /** Time of the result in ms; 0 before the first. */
  checkedAt: number;
}

export interface BackendSelectionConfig {
  primary: string;
  alternates: readonly string[];
  pinned: boolean;
  /** Mirrors are trusted only under these domains (and over https). */
  trustedDomains: readonly string[];
  /** Asked when no back end answers, to tell "offline" from "unreachable". */
  connectivityCheckUrls: readonly string[];
  storage: () => Storage | null;
  fetch: typeof fetch;
  /** A monotonic clock in ms, for latencies. */
  now: () => number;
  isOnline: () => boolean;
}

interface ProbeResult {
  base: string;
  answer: Record<string, unknown>;
  latency: number;
}

export function stripTrailingSlashes(url: string): string {
  return url.replace(/\/+$/, '');
}

function isStatusDegraded(answer: Record<string, unknown>): boolean {
  return answer.status === 'degraded';
}

/** True when `host` is `domain` or lies under it. */
function hostUnder(host: string, domain: string): boolean {
  return host === domain || host.endsWith(`.${domain}`);
}

export function createBackendSelection(config: BackendSelectionConfig) {
  const primary = stripTrailingSlashes(config.primary);
  const alternates = config.alternates.map(stripTrailingSlashes).filter(Boolean);
  const trustedDomains = config.trustedDomains.map((domain) => domain.toLowerCase()).filter(Boolean);

  function readStorage(key: string): string | null {
    try {
      return config.storage()?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }

  function writeStorage(key: string, value: string): void {
    try {
      config.storage()?.setItem(key, value);
    } catch (error) {
      log.warn('Could not store the back-end choice:', error);
    }
  }

  function isTrustedBackendUrl(url: string): boolean {
    let parsed: URL;
    try {
      parsed = new URL(url);
    } catch {
      return false;
    }
    if (parsed.protocol !== 'https:') return false;
    const host = parsed.hostname.toLowerCase();
    return trustedDomains.some((domain) => hostUnder(host, domain));
  }

  function readDiscovered(): string[] {
    try {
      const raw = readStorage(DISCOVERED_BACKENDS_STORAGE_KEY);
      if (!raw) return [];
      const parsed: unknown = JSON.parse(raw);
      if (!Array.isArray(parsed)) return [];
      return parsed
        .filter((entry): entry is string => typeof entry === 'string')
        .map(stripTrailingSlashes)
        .filter(isTrustedBackendUrl);
    } catch {
      return [];
    }
  }

  const candidates: string[] = config.pinned ? [primary] : [...new Set([primary, ...alternates, ...readDiscovered()])];
  const API_BACKEND_CANDIDATES: readonly string[] = [...candidates];

  const storedActive = config.pinned ? null : readStorage(ACTIVE_BACKEND_STORAGE_KEY);
  const storedActiveBase = storedActive ? stripTrailingSlashes(storedActive) : null;
  const API_BACKEND = storedActiveBase && candidates.includes(storedActiveBase) ? storedActiveBase : primary;

  let current: ReachabilityState = { state: 'checking', activeBackend: null, checks: null, checkedAt: 0 };
  const subscribers = new Set<(state: ReachabilityState) => void>();

  function publish(next: ReachabilityState): ReachabilityState {
    current = next;
    for (const callback of [...subscribers]) {
      try {
        callback(current);
      } catch {
        // A failing subscriber does not stop the others.
      }
    }
    return current;
  }

  function subscribeReachability(callback: (state: ReachabilityState) => void): () => void {
    subscribers.add(callback);
    try {
      callback(current);
    } catch {
      // Ignored, as for every other call.
    }
    return () => {
      subscribers.delete(callback);
    };
  }

  function rememberDiscoveredBackends(urls: readonly unknown[]): string[] {
    if (config.pinned) return [];
    try {
      const stored = readDiscovered();
      const added: string[] = [];
      for (const url of urls) {
        if (typeof url !== 'string') continue;
        const base = stripTrailingSlashes(url.trim());
        if (!isTrustedBackendUrl(base)) continue;
        if (candidates.includes(base) || stored.includes(base) || added.includes(base)) continue;
        added.push(base);
      }
      if (added.length > 0) writeStorage(DISCOVERED_BACKENDS_STORAGE_KEY, JSON.stringify([...stored, ...added]));
      return added;
    } catch {
      return [];
    }
  }

  async function probe(base: string, timeoutMs: number): Promise<ProbeResult | null> {
    const started = config.now();
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), timeoutMs);
    try {
      const response = await config.fetch(`${base}/api/status`, {
        method: 'GET',
        credentials: 'omit',
        cache: 'no-store',
        signal: controller.signal,
      });
      if (!response.ok) return null;
      const answer: unknown = await response.json();
      if (typeof answer !== 'object' || answer === null) return null;
      return { base, answer: answer as Record<string, unknown>, latency: config.now() - started };
    } catch {
      return null;
    } finally {
      clearTimeout(timer);
    }
  }

  async function internetWorks(timeoutMs: number): Promise<boolean> {
    const attempts = config.connectivityCheckUrls.map(async (url) => {
      const controller = new AbortController();
      const timer = setTimeout(() => controller.abort(), timeoutMs);
      try {
        await config.fetch(url, { mode: 'no-cors', credentials: 'omit', cache: 'no-store', signal: controller.signal });
        return true;
      } finally {
        clearTimeout(timer);
      }
    });
    try {
      return await Promise.any(attempts);
    } catch {
      return false;
    }
  }

  function chooseBest(results: readonly ProbeResult[]): ProbeResult {
    const healthy = results.filter((result) => !isStatusDegraded(result.answer));
    const eligible = healthy.length > 0 ? healthy : results;
    const fastest = eligible.reduce((best, result) => (result.latency < best.latency ? result : best));
    const currentResult = eligible.find((result) => result.base === API_BACKEND);
    if (currentResult && fastest.latency > currentResult.latency - SWITCH_HYSTERESIS_MS) return currentResult;
    return fastest;
  }

  async function checkBackendReachability(timeoutMs = DEFAULT_PROBE_TIMEOUT_MS): Promise<ReachabilityState> {
    publish({ ...current, state: 'checking' });
    const asked = [...candidates];
    const results = (await Promise.all(asked.map((base) => probe(base, timeoutMs)))).filter(
      (result): result is ProbeResult => result !== null,
    );

    if (results.length > 0) {
      const advertised = results.flatMap(({ answer }) => [
        answer.backendUrl,
        ...(Array.isArray(answer.alternateBackendUrls) ? answer.alternateBackendUrls : []),
      ]);
      const added = rememberDiscoveredBackends(advertised);
      if (added.length > 0) {
        log.info(`Discovered ${added.length} new backend mirror(s): ${added.join(', ')} — probing now`);
        candidates.push(...added);
        asked.push(...added);
        const more = await Promise.all(added.map((base) => probe(base, timeoutMs)));
        results.push(...more.filter((result): result is ProbeResult => result !== null));
      }
    }

    if (results.length === 0) {
      const online = config.isOnline();
      const state: ReachabilityKind = online && (await internetWorks(timeoutMs)) ? 'backend-unreachable' : 'offline';
      log.warn(`No backend reachable — classified as ${state}`);
      return publish({ state, activeBackend: null, checks: null, checkedAt: Date.now() });
    }

    const best = chooseBest(results);
    const silent = asked.length - results.length;
    const summary = results
      .map((result) => `${result.base}=${Math.round(result.latency)}ms${isStatusDegraded(result.answer) ? ' (degraded)' : ''}`)
      .join(', ');
    log.info(`Backend probe: ${summary}${silent > 0 ? ` (${silent} did not answer)` : ''} → best is ${best.base}`);
    if (readStorage(ACTIVE_BACKEND_STORAGE_KEY) !== best.base) writeStorage(ACTIVE_BACKEND_STORAGE_KEY, best.base);
    if (best.base !== API_BACKEND) {
      log.warn(
        `Best backend (${best.base}) differs from the one this session loaded (${API_BACKEND}). Saved for next launch; a reload is required to use it now.`,
      );
    }
    return publish({
      state: isStatusDegraded(best.answer) ? 'degraded' : 'ok',
      activeBackend: best.base,
      checks: best.answer.checks ?? null,
      checkedAt: Date.now(),
    });
  }

  /** A reload would switch to a better back end that the last probe stored. */
  function needsReloadForBackendSwitch(): boolean {
    const stored = readStorage(ACTIVE_BACKEND_STORAGE_KEY);
    if (!stored) return false;
    const base = stripTrailingSlashes(stored);
    if (base === API_BACKEND) return false;
    // Configured back ends are trusted by whoever built the client, even over plain http.
    return isTrustedBackendUrl(base) || base === primary || alternates.includes(base);
  }

  return {
    API_BACKEND,
    API_BACKEND_CANDIDATES,
    isTrustedBackendUrl,
    rememberDiscoveredBackends,
    checkBackendReachability,
    subscribeReachability,
    needsReloadForBackendSwitch,
    getReachability: (): ReachabilityState => current,
  };
}

function browserStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

const selection = createBackendSelection({
  primary: buildSettings.primaryApiBackend,
  alternates: buildSettings.alternateApiBackends,
  pinned: buildSettings.pinApiBackend,
  trustedDomains: buildSettings.trustedBackendDomains,
  connectivityCheckUrls: buildSettings.connectivityCheckUrls,
  storage: browserStorage,
  fetch: (...args) => fetch(...args),
  now: () => performance.now(),
  isOnline: () => (typeof navigator === 'undefined' ? true : navigator.onLine),
});

export const PRIMARY_API_BACKEND = stripTrailingSlashes(buildSettings.primaryApiBackend);
export const ALTERNATE_API_BACKENDS: readonly string[] = buildSettings.alternateApiBackends;
export const PIN_API_BACKEND = buildSettings.pinApiBackend;
export const TRUSTED_BACKEND_DOMAINS: readonly string[] = buildSettings.trustedBackendDomains;
export const APP_URL = buildSettings.appUrl;
export const PREVIEW_URL = buildSettings.previewUrl;
export const TERMS_URL = buildSettings.termsUrl;

/** The back-end base URL of this page's life. */
export const API_BACKEND = selection.API_BACKEND;
export const API_BACKEND_CANDIDATES = selection.API_BACKEND_CANDIDATES;
export const {
  isTrustedBackendUrl,
  rememberDiscoveredBackends,
  checkBackendReachability,
  subscribeReachability,
  needsReloadForBackendSwitch,
  getReachability,
} = selection;
