// Client nonces of this client's own server, channel and category changes.
// A change sends its nonce and the back end echoes it in the realtime event,
// so the echo of a change already applied here is recognised.
//
// A nonce is forgotten as soon as its echo is recognised or its request
// fails; after a request succeeds it is kept a little longer for an echo
// still on its way and then forgotten too, so the sets never grow.
import { randomBase36 } from '../records/index.ts';

/** The time in ms, "_" and 9 random base-36 characters. */
export function generateClientNonce(): string {
  return `${Date.now()}_${randomBase36(9)}`;
}

/** How long a settled change waits for its echo before its nonce is forgotten. */
export const NONCE_ECHO_GRACE_MS = 30_000;

export class PendingNonces {
  private readonly nonces = new Set<string>();
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();

  add(nonce: string): void {
    this.nonces.add(nonce);
  }

  has(nonce: unknown): boolean {
    return typeof nonce === 'string' && this.nonces.has(nonce);
  }

  /** Forgets the nonce at once. */
  delete(nonce: string): void {
    this.nonces.delete(nonce);
    const timer = this.timers.get(nonce);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(nonce);
  }

  /** An echo arrived: true when its nonce was pending (and is now forgotten). */
  take(nonce: unknown): boolean {
    if (!this.has(nonce)) return false;
    this.delete(nonce as string);
    return true;
  }

  /** The change's request succeeded: the nonce is forgotten after the grace period. */
  settle(nonce: string): void {
    if (!this.nonces.has(nonce) || this.timers.has(nonce)) return;
    this.timers.set(
      nonce,
      setTimeout(() => this.delete(nonce), NONCE_ECHO_GRACE_MS),
    );
  }

  get size(): number {
    return this.nonces.size;
  }

  clear(): void {
    for (const timer of this.timers.values()) clearTimeout(timer);
    this.timers.clear();
    this.nonces.clear();
  }
}

/** Channel create, update and delete. */
export const channelPendingNonces = new PendingNonces();
/** Server delete. */
export const serverPendingNonces = new PendingNonces();
/** Category changes of the category editor. */
export const categoryPendingNonces = new PendingNonces();
