// A clock for the socket service's own timers that only moves when a test
// moves it, while sockets and the test server keep real time and real I/O.
import type { SocketClock } from '../realtime/socketService.ts';

interface Entry {
  at: number;
  run: () => void;
  every: number | null;
}

export class FakeClock implements SocketClock {
  private time = 1_700_000_000_000;
  private nextId = 1;
  private readonly timers = new Map<number, Entry>();

  now(): number {
    return this.time;
  }

  setTimeout(run: () => void, ms: number): number {
    const id = this.nextId++;
    this.timers.set(id, { at: this.time + Math.max(0, ms), run, every: null });
    return id;
  }

  setInterval(run: () => void, ms: number): number {
    const id = this.nextId++;
    this.timers.set(id, { at: this.time + ms, run, every: Math.max(1, ms) });
    return id;
  }

  clearTimeout(handle: unknown): void {
    this.timers.delete(handle as number);
  }

  clearInterval(handle: unknown): void {
    this.timers.delete(handle as number);
  }

  /** Moves time forward, running every timer that falls due, in order. */
  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      let due: [number, Entry] | null = null;
      for (const entry of this.timers) if (entry[1].at <= end && (!due || entry[1].at < due[1].at)) due = entry;
      if (!due) break;
      const [id, entry] = due;
      this.time = entry.at;
      if (entry.every === null) this.timers.delete(id);
      else entry.at += entry.every;
      entry.run();
    }
    this.time = end;
  }
}
