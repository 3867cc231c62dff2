// The user's chosen presence status and custom status text. A change is stored and announced
// ("PRESENCE_UPDATE"): the user's own windows get the status as picked, the people who share a
// server with the user get what they may see of it (domain/customStatus.ts).
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import {
  STATUS_EMOJI_MAX,
  STATUS_TEXT_MAX,
  STATUS_TYPES,
  loadCustomStatus,
  ownStatus,
  presenceAudience,
  saveCustomStatus,
  seenStatus,
  type CustomStatus,
  type StatusType,
} from "../domain/customStatus.js";
import { badRequest, bodyOf, optionalText, type Fields } from "./input.js";

// Control characters would break the one-line status (and can hide what it says).
const CONTROL = /[\p{Cc}]/u;

function statusText(fields: Fields, name: string, maxCodePoints: number): string | undefined {
  const value = optionalText(fields, name, maxCodePoints * 2);
  if (value === undefined) return fields[name] === null ? "" : undefined;
  const trimmed = value.trim();
  if ([...trimmed].length > maxCodePoints) throw badRequest(`"${name}" must be at most ${maxCodePoints} characters.`);
  if (CONTROL.test(trimmed)) throw badRequest(`"${name}" must be one line of text.`);
  return trimmed;
}

function readChange(body: Fields, current: CustomStatus): CustomStatus {
  const type = optionalText(body, "statusType", 16);
  if (type !== undefined && !(STATUS_TYPES as readonly string[]).includes(type)) {
    throw badRequest(`"statusType" must be one of ${STATUS_TYPES.join(", ")}.`);
  }
  return {
    statusType: (type as StatusType | undefined) ?? current.statusType,
    statusText: statusText(body, "statusText", STATUS_TEXT_MAX) ?? current.statusText,
    statusEmoji: statusText(body, "statusEmoji", STATUS_EMOJI_MAX) ?? current.statusEmoji,
  };
}

const sameSeen = (a: ReturnType<typeof seenStatus>, b: ReturnType<typeof seenStatus>) =>
  a.statusType === b.statusType && a.statusText === b.statusText && a.statusEmoji === b.statusEmoji && a.isOnline === b.isOnline;

export function userStatusRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;

  app.put("/api/users/status/custom", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const before = loadCustomStatus(db, userId);
    const after = readChange(bodyOf(request), before);
    saveCustomStatus(db, userId, after, Date.now());

    const connected = ctx.realtime?.isOnline(userId) ?? false;
    ctx.events.publish([userId], "PRESENCE_UPDATE", { userId, ...ownStatus(after) });
    const seen = seenStatus(after, connected);
    if (!sameSeen(seen, seenStatus(before, connected))) {
      ctx.events.publish(presenceAudience(db, userId), "PRESENCE_UPDATE", { userId, ...seen });
    }
    return { success: true, ...after };
  });
}
