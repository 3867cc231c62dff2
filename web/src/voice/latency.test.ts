// The latency tiers, the graph's geometry, reading a ping from statistics, and the sampling that
// stops while the page is hidden.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { latencyGraph, latencyTier, pingFromStats, sampleRoomPing } from './latency.ts';
import { startLatencySampling } from './useRoomMediaStatus.ts';

describe('latency tier', () => {
  it.each([
    [50, 'unknown', 'good'],
    [51, 'excellent', 'fair'],
    [150, 'poor', 'fair'],
    [151, 'excellent', 'poor'],
    [null, 'excellent', 'good'],
    [null, 'good', 'fair'],
    [null, 'poor', 'poor'],
    [null, 'unknown', 'good'],
  ] as const)('ping %s with quality %s is %s', (ping, quality, tier) => {
    expect(latencyTier(ping, quality)).toBe(tier);
  });
});

describe('latency graph', () => {
  it('scales 40, 60, 200 to 250 ms with min, average and max over six seconds', () => {
    expect(latencyGraph([40, 60, 200])).toEqual({ scale: 250, min: 40, avg: 100, max: 200, seconds: 6, path: 'M0.0 37.0 L90.0 33.4 L180.0 8.8' });
  });
  it('needs two values, keeps the last 30 and never scales under 100 ms', () => {
    expect(latencyGraph([20])).toBeNull();
    const graph = latencyGraph([999, ...Array.from({ length: 30 }, () => 10)])!;
    expect(graph).toMatchObject({ scale: 100, max: 10, seconds: 60 });
  });
});

const pair = (state: string, rtt?: number) => ({ type: 'candidate-pair', state, ...(rtt === undefined ? {} : { currentRoundTripTime: rtt }) });

describe('statistics', () => {
  it('takes the first succeeded candidate pair with a round trip', () => {
    const stats = new Map<string, unknown>([
      ['a', { type: 'transport' }],
      ['b', pair('in-progress', 0.5)],
      ['c', pair('succeeded')],
      ['d', pair('succeeded', 0.0234)],
      ['e', pair('succeeded', 0.9)],
    ]);
    expect(pingFromStats(stats)).toBe(23);
    expect(pingFromStats(new Map())).toBeNull();
  });

  it('falls back to each published audio sender and yields nothing on failure', async () => {
    const sender = (rtt: number | null) => ({ track: { sender: { getStats: async () => new Map(rtt === null ? [] : [['x', pair('succeeded', rtt)]]) } } });
    const room = {
      engine: { pcManager: { publisher: { getStats: async () => new Map() } } },
      localParticipant: { audioTrackPublications: new Map([['1', sender(null)], ['2', sender(0.081)], ['3', sender(0.2)]]) },
    };
    expect(await sampleRoomPing(room)).toBe(81);
    expect(await sampleRoomPing({ engine: { pcManager: { publisher: { getStats: () => Promise.reject(new Error('closed')) } } } })).toBeNull();
  });
});

describe('sampling', () => {
  let hidden = false;
  beforeEach(() => {
    vi.useFakeTimers();
    hidden = false;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  });
  afterEach(() => vi.useRealTimers());

  it('samples at once and every 2 s, stops while hidden and samples at once when visible again', async () => {
    const getStats = vi.fn(async () => new Map([['p', pair('succeeded', 0.03)]]));
    const samples: number[] = [];
    const stop = startLatencySampling({ engine: { pcManager: { publisher: { getStats } } } }, (ping) => samples.push(ping));
    await vi.advanceTimersByTimeAsync(0);
    expect(getStats).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(4000);
    expect(getStats).toHaveBeenCalledTimes(3);
    hidden = true;
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(getStats).toHaveBeenCalledTimes(3);
    hidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(getStats).toHaveBeenCalledTimes(4);
    stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(getStats).toHaveBeenCalledTimes(4);
    expect(samples).toEqual([30, 30, 30, 30]);
  });
});
