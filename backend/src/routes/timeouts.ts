// The refusal a timed-out member gets for sending, reacting or posting in the server.
import type { Database } from "../db/database.js";
import { activeTimeoutUntil } from "../domain/memberModeration.js";
import { HttpError } from "../errors.js";

export function refuseWhileTimedOut(db: Database, serverId: string, userId: string, now: number = Date.now()): void {
  const until = activeTimeoutUntil(db, serverId, userId, now);
  if (until === null) return;
  throw new HttpError(403, "TIMED_OUT", "You are timed out in this server.", {}, {
    type: "user_forbidden_timed_out",
    timeoutUntil: new Date(until).toISOString(),
  });
}
