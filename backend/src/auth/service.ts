// The authentication services every route shares: the server keys, password hashing at the
// configured cost, the request budgets, and the mailer. Built once per back end.
import type { AuthConfig } from "../config.js";
import { DevMailbox, UndeliverableMailer, type Mailer } from "../mail.js";
import { loadServerKeys, type ServerKeys } from "./keys.js";
import { hashPassword, needsRehash, verifyPassword, type ScryptParams } from "./password.js";
import { RateLimiter } from "./rate-limit.js";

export interface AuthServices {
  keys: ServerKeys;
  limiter: RateLimiter;
  mailer: Mailer;
  /** The dev mailbox, present only in development mode. */
  mailbox: DevMailbox | null;
  hashPassword(password: string): Promise<string>;
  /**
   * True when `password` matches `stored`. Without a stored hash (no such account) a dummy hash
   * is checked instead, so the answer takes as long either way and timing reveals no account.
   */
  checkPassword(password: string, stored: string | null): Promise<boolean>;
  needsRehash(stored: string): boolean;
}

export function createAuthServices(
  dataDir: string,
  config: AuthConfig,
  devMode: boolean,
  warn: (message: string) => void,
): AuthServices {
  const keys = loadServerKeys(dataDir, config, warn);
  const params: ScryptParams = { N: 2 ** config.scryptCost, r: 8, p: 1 };
  const mailbox = devMode ? new DevMailbox() : null;
  // Made at start, so even the first check of an unknown address costs one hash, not two.
  const dummyHash = hashPassword("velmor-no-such-account", params);
  dummyHash.catch(() => {}); // a failure surfaces where it is awaited
  return {
    keys,
    limiter: new RateLimiter(),
    mailer: mailbox ?? new UndeliverableMailer(),
    mailbox,
    hashPassword: (password) => hashPassword(password, params),
    async checkPassword(password, stored) {
      if (stored === null) {
        await verifyPassword(password, await dummyHash);
        return false;
      }
      return verifyPassword(password, stored);
    },
    needsRehash: (stored) => needsRehash(stored, params),
  };
}
