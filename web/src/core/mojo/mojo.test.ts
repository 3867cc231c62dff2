// Reputation points: the level arithmetic and the summary's loading against a stubbed request layer.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ apiFetch: vi.fn<(url: string, options?: { method?: string }) => Promise<unknown>>() }));
vi.mock('../api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));

import { activateBaseLocale } from '../../settings/i18n.ts';
import { authState } from '../auth/index.ts';
import {
  applyMojoAward,
  dailyDots,
  DEFAULT_MOJO_LEVELS,
  dismissStrip,
  effectiveLevels,
  effectiveRules,
  levelForPoints,
  levelName,
  loadMojo,
  MOJO_STRIP_KEY_PREFIX,
  mojoState,
  resetMojo,
} from './index.ts';

activateBaseLocale();

describe('levels', () => {
  it('computes level, span, progress and remaining from the thresholds', () => {
    const cases: [number, Partial<ReturnType<typeof levelForPoints>>][] = [
      [0, { level: 1, levelStart: 0, nextLevelAt: 25, progress: 0, remaining: 25, maxLevel: 10 }],
      [Number.NaN, { level: 1, remaining: 25 }],
      [-5, { level: 1, progress: 0 }],
      [59, { level: 2, levelStart: 25, nextLevelAt: 60, progress: 34 / 35, remaining: 1 }],
      [1400, { level: 10, nextLevelAt: null, progress: 1, remaining: 0 }],
      [99999, { level: 10, nextLevelAt: null, progress: 1, remaining: 0 }],
    ];
    for (const [points, expected] of cases) expect(levelForPoints(points), String(points)).toMatchObject(expected);
    expect([levelName(2), levelName(0), levelName(42)]).toEqual(['Regular', 'Newcomer', levelName(10)]);
  });

  it('uses the server tables only when they are usable', () => {
    expect(effectiveLevels([0, 10, 10, 20])).toBe(DEFAULT_MOJO_LEVELS);
    expect(effectiveLevels([5, 10])).toBe(DEFAULT_MOJO_LEVELS);
    expect(effectiveLevels([0, 10, 30])).toEqual([0, 10, 30]);
    expect(effectiveRules([]).map((rule) => rule.key)).toContain('reaction_received_daily');
    expect(effectiveRules([{ key: 'x', points: 1 }])).toEqual([{ key: 'x', points: 1 }]);
  });

  it('fills the daily dots from the cap and the rule points', () => {
    const cases: [number, number, number | null, { dots: number; filled: number }][] = [
      [20, 12, 5, { dots: 4, filled: 2 }],
      [20, 35, 5, { dots: 4, filled: 4 }],
      [0, 12, 5, { dots: 4, filled: 0 }],
      [20, 12, null, { dots: 4, filled: 2 }],
      [3, 3, 5, { dots: 1, filled: 0 }],
    ];
    for (const [cap, earned, points, expected] of cases) expect(dailyDots(cap, earned, points), `${cap}/${earned}/${points}`).toEqual(expected);
  });
});

describe('the summary', () => {
  beforeEach(async () => {
    api.apiFetch.mockReset();
    localStorage.clear();
    authState.user = { id: 'me', name: 'Me', username: 'me' } as typeof authState.user;
    await resetMojo();
  });

  const summary = (mojo: Record<string, unknown>) => ({ success: true, mojo });

  it('takes the server values, and keeps awards applied while the load ran', async () => {
    api.apiFetch.mockResolvedValueOnce(summary({ total: 30, dailyCap: 20, dailyEarned: 5, awards: [{ ruleKey: 'first_friend' }] }));
    await loadMojo();
    expect(mojoState).toMatchObject({ loaded: true, loading: false, total: 30, dailyEarned: 5, earned: ['first_friend'], dismissed: false });

    let release!: (value: unknown) => void;
    api.apiFetch.mockReturnValueOnce(new Promise((resolve) => (release = resolve)));
    const loading = loadMojo();
    expect(applyMojoAward('first_dm_sent', 40, 70)).toBe(3);
    expect(applyMojoAward('first_voice_join', 5, 75)).toBeNull();
    release(summary({ total: 40, dailyCap: 20, dailyEarned: 10, awards: [{ ruleKey: 'first_friend' }, { ruleKey: 'first_voice_join' }] }));
    await loading;
    expect(mojoState).toMatchObject({ total: 75, dailyEarned: 50, earned: ['first_friend', 'first_dm_sent', 'first_voice_join'] });
  });

  it('drops an answer that arrives after a reset', async () => {
    let release!: (value: unknown) => void;
    api.apiFetch.mockReturnValueOnce(new Promise((resolve) => (release = resolve)));
    const loading = loadMojo();
    await resetMojo();
    release(summary({ total: 99 }));
    await loading;
    expect(mojoState).toMatchObject({ loaded: false, total: 0 });
  });

  it('remembers the strip dismissal on the device and sends a dismissal only the device knows', async () => {
    api.apiFetch.mockResolvedValue({ success: true });
    await dismissStrip();
    expect(localStorage.getItem(`${MOJO_STRIP_KEY_PREFIX}me`)).toBe('1');
    expect(api.apiFetch.mock.calls.map(([url, options]) => [url.replace(/^.*\/api/, '/api'), options?.method])).toEqual([['/api/users/@me/mojo/dismiss', 'POST']]);

    await resetMojo();
    api.apiFetch.mockReset();
    api.apiFetch.mockResolvedValueOnce(summary({ stripDismissed: false })).mockResolvedValueOnce({ success: true });
    await loadMojo();
    expect(mojoState.dismissed).toBe(true);
    expect(api.apiFetch.mock.calls.map(([url]) => url.replace(/^.*\/api/, '/api'))).toEqual(['/api/users/@me/mojo', '/api/users/@me/mojo/dismiss']);
  });
});
