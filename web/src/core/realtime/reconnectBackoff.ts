// Delays between reconnection attempts: exponential from a minimum to a
// maximum, each with random jitter so that many clients dropped together do
// not come back in step.

export interface BackoffOptions {
  minDelay: number;
  maxDelay: number;
  factor?: number;
  jitter?: boolean;
  jitterFactor?: number;
  /** Infinity: never exhausted. */
  maxAttempts?: number;
  /** Uniform in [0, 1); replaceable in tests. */
  random?: () => number;
}

export class ReconnectBackoff {
  private count = 0;
  private readonly minDelay: number;
  private readonly maxDelay: number;
  private readonly factor: number;
  private readonly jitter: boolean;
  private readonly jitterFactor: number;
  private readonly maxAttempts: number;
  private readonly random: () => number;

  constructor(options: BackoffOptions) {
    this.minDelay = options.minDelay;
    this.maxDelay = options.maxDelay;
    this.factor = options.factor ?? 2;
    this.jitter = options.jitter ?? true;
    this.jitterFactor = options.jitterFactor ?? 0.25;
    this.maxAttempts = options.maxAttempts ?? Infinity;
    this.random = options.random ?? Math.random;
  }

  /** The delay before the next attempt, in ms; counts the attempt. */
  next(): number {
    this.count += 1;
    const base = Math.min(this.minDelay * this.factor ** (this.count - 1), this.maxDelay);
    if (!this.jitter) return base;
    const spread = (2 * this.random() - 1) * this.jitterFactor * base;
    return Math.max(0, Math.round(base + spread));
  }

  reset(): void {
    this.count = 0;
  }

  get attempts(): number {
    return this.count;
  }

  get isExhausted(): boolean {
    return this.count >= this.maxAttempts;
  }
}
