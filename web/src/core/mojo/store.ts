// The signed-in user's reputation points, loaded from the back end; only the user ever sees them.
import { proxy, useSnapshot } from 'valtio';
import { API_ENDPOINTS, apiFetch } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { onSignOut } from '../lifecycle/index.ts';
import { logger } from '../logger.ts';
import { levelForPoints, effectiveLevels, type MojoRule } from './rules.ts';

const log = logger('mojo');

export const MOJO_STRIP_KEY_PREFIX = 'mojo-strip-dismissed:';

export interface MojoState {
  total: number;
  dailyCap: number;
  dailyEarned: number;
  earned: string[];
  levels: number[];
  rules: MojoRule[];
  dismissed: boolean;
  loaded: boolean;
  loading: boolean;
}

const empty = (): MojoState => ({
  total: 0,
  dailyCap: 0,
  dailyEarned: 0,
  earned: [],
  levels: [],
  rules: [],
  dismissed: false,
  loaded: false,
  loading: false,
});

export const mojoState = proxy<MojoState>(empty());

let resets = 0;
let awardsApplied = 0;

const num = (value: unknown, fallback = 0) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

interface Summary {
  total: number;
  dailyCap: number;
  dailyEarned: number;
  stripDismissed: boolean;
  earned: string[];
  levels: number[];
  rules: MojoRule[];
}

/** The summary of an answer, every field defaulted when missing. */
export function readMojoSummary(raw: unknown): Summary {
  const mojo = (raw && typeof raw === 'object' ? (raw as Record<string, unknown>).mojo : null) as Record<string, unknown> | null;
  const source = mojo && typeof mojo === 'object' ? mojo : {};
  const awards = Array.isArray(source.awards) ? source.awards : [];
  const earned = [
    ...new Set(
      awards
        .map((award) => (award && typeof award === 'object' ? (award as Record<string, unknown>).ruleKey : null))
        .filter((key): key is string => typeof key === 'string'),
    ),
  ];
  return {
    total: num(source.total),
    dailyCap: num(source.dailyCap),
    dailyEarned: num(source.dailyEarned),
    stripDismissed: source.stripDismissed === true,
    earned,
    levels: (Array.isArray(source.levels) ? source.levels : []).filter((value): value is number => typeof value === 'number' && Number.isFinite(value)),
    rules: (Array.isArray(source.rules) ? source.rules : []).filter(
      (rule): rule is MojoRule =>
        !!rule && typeof rule === 'object' && typeof (rule as MojoRule).key === 'string' && typeof (rule as MojoRule).points === 'number',
    ),
  };
}

function stripKey(): string | null {
  const userId = authState.user?.id;
  return userId ? `${MOJO_STRIP_KEY_PREFIX}${userId}` : null;
}

function deviceDismissed(): boolean {
  const key = stripKey();
  try {
    return key !== null && localStorage.getItem(key) === '1';
  } catch {
    return false;
  }
}

function rememberDismissed(): void {
  const key = stripKey();
  try {
    if (key) localStorage.setItem(key, '1');
  } catch {
    // Storage refused: the server still remembers it.
  }
}

/** Loads the summary; awards applied meanwhile are kept. */
export async function loadMojo(): Promise<void> {
  if (mojoState.loading) return;
  mojoState.loading = true;
  const onDevice = deviceDismissed();
  if (onDevice) mojoState.dismissed = true;
  const resetsBefore = resets;
  const awardsBefore = awardsApplied;
  try {
    const summary = readMojoSummary(await apiFetch(API_ENDPOINTS.MY_MOJO));
    if (resets !== resetsBefore) return;
    mojoState.dailyCap = summary.dailyCap;
    mojoState.levels = summary.levels;
    mojoState.rules = summary.rules;
    if (awardsApplied !== awardsBefore) {
      mojoState.total = Math.max(mojoState.total, summary.total);
      mojoState.dailyEarned = Math.max(mojoState.dailyEarned, summary.dailyEarned);
      mojoState.earned = [...new Set([...mojoState.earned, ...summary.earned])];
    } else {
      mojoState.total = summary.total;
      mojoState.dailyEarned = summary.dailyEarned;
      mojoState.earned = summary.earned;
    }
    if (summary.stripDismissed) {
      mojoState.dismissed = true;
      rememberDismissed();
    } else if (onDevice) {
      void apiFetch(API_ENDPOINTS.MY_MOJO_DISMISS, { method: 'POST' }).catch((error) =>
        log.warn('Failed to persist Mojo strip dismissal, will retry on next load:', error),
      );
    }
    mojoState.loaded = true;
  } catch (error) {
    log.debug('Failed to load Mojo:', error);
  } finally {
    if (resets === resetsBefore) mojoState.loading = false;
  }
}

/** Reloads the summary when it had been loaded (after a reconnection). */
export async function reloadMojoSummaryIfLoaded(): Promise<void> {
  if (mojoState.loaded) await loadMojo();
}

/** Applies an award locally; answers the new level when the award lifted it, else null. */
export function applyMojoAward(ruleKey: string, points: number, total: number): number | null {
  awardsApplied += 1;
  const levels = effectiveLevels(mojoState.levels);
  const before = Number.isFinite(total) && Number.isFinite(points) && points > 0 ? levelForPoints(total - points, levels).level : null;
  if (!mojoState.earned.includes(ruleKey)) mojoState.earned.push(ruleKey);
  if (Number.isFinite(total)) mojoState.total = total;
  if (Number.isFinite(points) && points > 0) mojoState.dailyEarned += points;
  const after = levelForPoints(mojoState.total, levels).level;
  return before !== null && after > before ? after : null;
}

/** Hides the dashboard strip for good: on this device at once, and on the server. */
export async function dismissStrip(): Promise<void> {
  mojoState.dismissed = true;
  rememberDismissed();
  try {
    await apiFetch(API_ENDPOINTS.MY_MOJO_DISMISS, { method: 'POST' });
  } catch (error) {
    log.warn('Failed to persist Mojo strip dismissal, will retry on next load:', error);
  }
}

/** Empties the store (at sign-out). */
export async function resetMojo(): Promise<void> {
  resets += 1;
  Object.assign(mojoState, empty());
}

export function useMojo() {
  return useSnapshot(mojoState);
}

onSignOut('stores', resetMojo);
