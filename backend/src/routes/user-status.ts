// The user's chosen presence status and custom status text. The presence service stores the choice
// and announces it ("PRESENCE_UPDATE"): the user's own windows get the status as picked, everyone
// who may see the user gets what they may see of it (an invisible user shows as offline).
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { presenceOf, type ChosenStatus } from "../domain/presence.js";
import { badRequest, bodyOf, optionalText, type Fields } from "./input.js";

const STATUS_TYPES: readonly ChosenStatus[] = ["online", "idle", "dnd", "invisible"];
/** Longest custom text, in characters as the user counts them (code points). */
const STATUS_TEXT_MAX = 128;
const STATUS_EMOJI_MAX = 64;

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

/** The fields the request changes; a field left out keeps its stored value. */
function readChange(body: Fields): { statusType?: ChosenStatus; statusText?: string; statusEmoji?: string } {
  const type = optionalText(body, "statusType", 16);
  if (type !== undefined && !(STATUS_TYPES as readonly string[]).includes(type)) {
    throw badRequest(`"statusType" must be one of ${STATUS_TYPES.join(", ")}.`);
  }
  return {
    statusType: type as ChosenStatus | undefined,
    statusText: statusText(body, "statusText", STATUS_TEXT_MAX),
    statusEmoji: statusText(body, "statusEmoji", STATUS_EMOJI_MAX),
  };
}

export function userStatusRoutes(app: FastifyInstance, ctx: AppContext): void {
  app.put("/api/users/status/custom", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const presence = presenceOf(ctx);
    presence.choose(userId, readChange(bodyOf(request)));
    return { success: true, ...presence.chosen(userId) };
  });
}
