// The one rule for which browser origins may talk to the back end, shared by the REST CORS
// answers and the realtime socket so the two can never disagree.
import type { Config } from "./config.js";

/** A request without an Origin header (scripts, bots, the desktop host itself) is not a browser
 * cross-origin call and is let through; browsers must come from a configured client origin. */
export function isAllowedOrigin(config: Config, origin: string | undefined): boolean {
  return origin === undefined || config.clientOrigins.includes(origin);
}

export const CORS_METHODS = ["GET", "POST", "PUT", "PATCH", "DELETE"];
export const CORS_ALLOWED_HEADERS = ["Authorization", "Content-Type"];
export const CORS_EXPOSED_HEADERS = ["Retry-After"];
