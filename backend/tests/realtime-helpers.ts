// A protocol-level realtime client for tests: records every event it receives (with its payload)
// and waits for the ones a test expects.
import { io as connect, type Socket } from "socket.io-client";
import { onTestFinished } from "vitest";

export interface Received {
  event: string;
  // Payloads are whatever the server sent; tests read the fields they check.
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  payload: any;
}

export class TestSocket {
  readonly socket: Socket;
  readonly received: Received[] = [];
  private waiters: { match: (r: Received) => boolean; resolve: (r: Received) => void }[] = [];

  constructor(url: string, token?: string) {
    this.socket = connect(url, {
      transports: ["websocket"],
      reconnection: false,
      timeout: 5000,
      auth: token ? { jwt: token } : {},
    });
    this.socket.onAny((event: string, payload: unknown) => this.take({ event, payload }));
    // Reserved names do not reach onAny.
    this.socket.on("connect", () => this.take({ event: "connect", payload: null }));
    this.socket.on("disconnect", (reason) => this.take({ event: "disconnect", payload: reason }));
    this.socket.on("connect_error", (error) => this.take({ event: "connect_error", payload: error.message }));
    onTestFinished(() => {
      this.socket.disconnect();
    });
  }

  private take(received: Received): void {
    this.received.push(received);
    this.waiters = this.waiters.filter((waiter) => {
      if (!waiter.match(received)) return true;
      waiter.resolve(received);
      return false;
    });
  }

  /** The first event of that name (already received or still to come) after `from`. */
  next(event: string, from = 0, timeoutMs = 4000): Promise<Received> {
    const match = (r: Received) => r.event === event;
    const seen = this.received.slice(from).find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no "${event}" within ${timeoutMs} ms; got ${this.names()}`)), timeoutMs);
      this.waiters.push({
        match,
        resolve: (r) => {
          clearTimeout(timer);
          resolve(r);
        },
      });
    });
  }

  /** Resolves once `count` events of that name have arrived. */
  async count(event: string, count: number, timeoutMs = 4000): Promise<Received[]> {
    while (this.only(event).length < count) await this.next(event, this.received.length, timeoutMs);
    return this.only(event);
  }

  names(): string[] {
    return this.received.map((r) => r.event);
  }

  /** Events of the given names, in arrival order. */
  only(...events: string[]): Received[] {
    return this.received.filter((r) => events.includes(r.event));
  }

  emit(event: string, payload?: unknown): void {
    this.socket.emit(event, payload);
  }

  /** An event with an acknowledgement. */
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  ask(event: string, payload?: unknown): Promise<any> {
    return this.socket.timeout(4000).emitWithAck(event, payload);
  }

  /** Authenticates once connected; resolves to the "authenticated" answer. */
  async authenticate(token: string) {
    await this.next("connect");
    const from = this.received.length;
    this.emit("authenticate", { jwt: token, suppressIntents: 0 });
    return (await this.next("authenticated", from)).payload;
  }
}

/** A socket that is connected and authenticated with `token`. */
export async function authenticatedSocket(url: string, token: string): Promise<{ socket: TestSocket; sessionId: string }> {
  const socket = new TestSocket(url, token);
  const answer = await socket.authenticate(token);
  if (answer.success !== true) throw new Error(`authenticate: ${JSON.stringify(answer)}`);
  return { socket, sessionId: answer.sessionId as string };
}

export const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
