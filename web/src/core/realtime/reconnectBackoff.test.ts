import { describe, expect, it, vi } from 'vitest';
import { createHeartbeatPacer } from './heartbeatPacer.ts';
import { ReconnectBackoff } from './reconnectBackoff.ts';

describe('reconnection back-off', () => {
  it.each([
    ['no jitter', 0.5, [1000, 2000, 4000, 8000, 10_000, 10_000]],
    ['the lowest jitter', 0, [750, 1500, 3000, 6000, 7500, 7500]],
    ['the highest jitter', 0.999_999, [1250, 2500, 5000, 10_000, 12_500, 12_500]],
  ])('with %s: %j', (_case, r, expected) => {
    const backoff = new ReconnectBackoff({ minDelay: 1000, maxDelay: 10_000, random: () => r });
    expect(expected.map(() => backoff.next())).toEqual(expected);
    expect(backoff.attempts).toBe(6);
    expect(backoff.isExhausted).toBe(false);
    backoff.reset();
    expect(backoff.next()).toBe(expected[0]);
  });
});

describe('heartbeat pacer (the worker)', () => {
  it('beats at once, then every interval plus a jitter drawn once, until stopped', () => {
    vi.useFakeTimers();
    try {
      const beats: number[] = [];
      const pace = createHeartbeatPacer(() => beats.push(Date.now()), () => 0.5);
      const start = Date.now();
      pace('start');
      pace(null);
      expect(beats).toEqual([]);
      pace({ type: 'start', intervalMs: 30_000 });
      vi.advanceTimersByTime(3 * 30_750);
      // The jitter is half of min(1500, 5 % of 30000) = 750 ms.
      expect(beats.map((at) => at - start)).toEqual([0, 30_750, 61_500, 92_250]);
      pace({ type: 'start', intervalMs: 30_000 });
      expect(beats).toHaveLength(5);
      pace({ type: 'stop' });
      vi.advanceTimersByTime(120_000);
      expect(beats).toHaveLength(5);
    } finally {
      vi.useRealTimers();
    }
  });
});
