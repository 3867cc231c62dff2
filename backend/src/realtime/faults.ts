// Fault knobs for tests (development mode only): the heartbeat acknowledgement and the session
// bundle can be delayed or withheld, for everyone or for one user; a user's handshakes can be
// refused for a while, and so can everyone's (a realtime server that is down).
export type FaultMode = "normal" | "delay" | "withhold";

export interface Fault {
  mode: FaultMode;
  /** For "delay". */
  delayMs: number;
}

export type FaultKind = "heartbeatAck" | "sessionReady";

export const FAULT_KINDS: readonly FaultKind[] = ["heartbeatAck", "sessionReady"];

const NORMAL: Fault = { mode: "normal", delayMs: 0 };

export class FaultKnobs {
  private readonly global = new Map<FaultKind, Fault>();
  private readonly perUser = new Map<string, Map<FaultKind, Fault>>();
  private readonly refusedUntil = new Map<string, number>();
  private downUntil = 0;

  /** The fault that applies to a user: their own, else the global one. */
  fault(kind: FaultKind, userId: string): Fault {
    return this.perUser.get(userId)?.get(kind) ?? this.global.get(kind) ?? NORMAL;
  }

  /** Sets (or with "normal", clears) a fault for one user or, without a user, for everyone. */
  set(kind: FaultKind, fault: Fault, userId?: string): void {
    let table = this.global;
    if (userId !== undefined) {
      table = this.perUser.get(userId) ?? new Map<FaultKind, Fault>();
      this.perUser.set(userId, table);
    }
    if (fault.mode === "normal") table.delete(kind);
    else table.set(kind, fault);
    if (userId !== undefined && table.size === 0) this.perUser.delete(userId);
  }

  refuseUser(userId: string, untilMs: number): void {
    if (untilMs > Date.now()) this.refusedUntil.set(userId, untilMs);
  }

  isRefused(userId: string, now: number = Date.now()): boolean {
    const until = this.refusedUntil.get(userId);
    if (until === undefined) return false;
    if (until > now) return true;
    this.refusedUntil.delete(userId);
    return false;
  }

  goDown(untilMs: number): void {
    this.downUntil = Math.max(this.downUntil, untilMs);
  }

  isDown(now: number = Date.now()): boolean {
    return this.downUntil > now;
  }

  reset(): void {
    this.global.clear();
    this.perUser.clear();
    this.refusedUntil.clear();
    this.downUntil = 0;
  }

  describe() {
    const table = (faults: Map<FaultKind, Fault>) => Object.fromEntries(faults);
    const now = Date.now();
    return {
      global: table(this.global),
      users: Object.fromEntries([...this.perUser].map(([userId, faults]) => [userId, table(faults)])),
      refusedUsers: Object.fromEntries(
        [...this.refusedUntil].filter(([, until]) => until > now).map(([userId, until]) => [userId, new Date(until).toISOString()]),
      ),
      downUntil: this.downUntil > now ? new Date(this.downUntil).toISOString() : null,
    };
  }
}
