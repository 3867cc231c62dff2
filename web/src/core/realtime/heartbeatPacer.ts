// What the heartbeat worker does, apart from the worker itself so it can be
// tested with ordinary timers: on "start" it beats at once and then every
// interval plus a small jitter drawn once; on "stop" it stops. A worker keeps
// its timers at full rate while the page is hidden, where the page's own
// timers would be slowed down.

export type PacerMessage = { type: 'start'; intervalMs: number } | { type: 'stop' };
export interface BeatMessage {
  type: 'beat';
}

/** At most this much jitter, and at most this share of the interval. */
const MAX_JITTER_MS = 1500;
const JITTER_SHARE = 0.05;

/** The worker's message handler; `post` sends a message back to the page. */
export function createHeartbeatPacer(post: (message: BeatMessage) => void, random: () => number = Math.random) {
  let timer: ReturnType<typeof setInterval> | null = null;

  const stop = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };

  return (data: unknown): void => {
    if (typeof data !== 'object' || data === null) return;
    const message = data as Partial<PacerMessage> & { intervalMs?: unknown };
    if (message.type === 'stop') {
      stop();
      return;
    }
    if (message.type !== 'start') return;
    stop();
    const interval = typeof message.intervalMs === 'number' && message.intervalMs > 0 ? message.intervalMs : 30_000;
    post({ type: 'beat' });
    const jitter = Math.floor(random() * Math.min(MAX_JITTER_MS, interval * JITTER_SHARE));
    timer = setInterval(() => post({ type: 'beat' }), interval + jitter);
  };
}
