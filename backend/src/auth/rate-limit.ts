// Request budgets per client for the sign-in flows: a fixed window per key ("login:127.0.0.1",
// "forgot:someone@example.test"), kept in memory. Over budget, the request is refused with 429,
// error "RATE_LIMIT_EXCEEDED" and a Retry-After header in whole seconds.
import type { RateLimit } from "../config.js";
import { HttpError } from "../errors.js";

interface Window {
  count: number;
  resetAt: number;
}

// Expired windows are swept once the table grows past this, so it stays bounded.
const SWEEP_AT = 10_000;

export class RateLimiter {
  private readonly windows = new Map<string, Window>();

  /** Counts one request for `key`; throws the 429 when the budget is spent. No-op for `null`. */
  consume(limit: RateLimit, key: string, now: number = Date.now()): void {
    if (limit === null) return;
    if (this.windows.size >= SWEEP_AT) this.sweep(now);
    let window = this.windows.get(key);
    if (!window || window.resetAt <= now) {
      window = { count: 0, resetAt: now + limit.windowMs };
      this.windows.set(key, window);
    }
    window.count += 1;
    if (window.count > limit.max) {
      const retryAfter = Math.max(1, Math.ceil((window.resetAt - now) / 1000));
      throw new HttpError(
        429,
        "RATE_LIMIT_EXCEEDED",
        `Too many attempts. Please try again in ${retryAfter} second${retryAfter === 1 ? "" : "s"}.`,
        { "Retry-After": String(retryAfter) },
        { retryAfter },
      );
    }
  }

  private sweep(now: number): void {
    for (const [key, window] of this.windows) if (window.resetAt <= now) this.windows.delete(key);
  }
}
