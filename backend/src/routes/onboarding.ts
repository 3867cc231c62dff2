// Onboarding family: the first-run steps join a new user to the starter server of the chosen
// language and offer public servers by interest (joining one goes through /join_server_by_invite
// by id, which admits public servers only and never a banned user).
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { INTEREST_IDS, interestTagsOf, starterServerId, taggedPublicServers } from "../domain/onboarding.js";
import { buildServerReady } from "../domain/sessionBundle.js";
import { badRequest, bodyOf, optionalText, queryOf } from "./input.js";
import { joinAsMember } from "./invites.js";

const SUGGESTIONS_MAX = 20;
const LANG_PATTERN = /^[a-z]{2,8}$/;
const INTEREST_PATTERN = /^[a-z0-9_-]{1,32}$/;

/** A language code: the primary subtag, lower-cased ("pt-BR" reads "pt"); "en" when absent. */
function languageOf(fields: Record<string, unknown>): string {
  const raw = optionalText(fields, "lang", 35)?.trim() ?? "";
  if (raw === "") return "en";
  const lang = raw.split("-")[0]!.toLowerCase();
  if (!LANG_PATTERN.test(lang)) throw badRequest('"lang" must be a language code such as "en".');
  return lang;
}

function interestsOf(fields: Record<string, unknown>): string[] {
  const raw = optionalText(fields, "interests", 400) ?? "";
  const ids = interestTagsOf(raw);
  if (ids.some((id) => !INTEREST_PATTERN.test(id))) throw badRequest('"interests" must be interest ids joined with ",".');
  return [...new Set(ids)];
}

const firstLine = (text: string) => text.split("\n")[0]!.trim().slice(0, 120);

export function onboardingRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  app.post("/api/onboarding/auto-join", { preHandler: auth }, async (request) => {
    const { user, userId } = authOf(request);
    const lang = languageOf(bodyOf(request));
    const serverId = starterServerId(db, lang);
    if (!serverId) return { success: true, joined: false, serverId: null };
    const alreadyMember = joinAsMember(ctx, user, serverId, true);
    if (!alreadyMember) {
      ctx.events.publish([userId], "SERVER_READY", { serverId, serverEntry: buildServerReady(db, serverId, userId) });
    }
    return { success: true, joined: !alreadyMember, serverId };
  });

  app.get("/api/onboarding/servers", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const query = queryOf(request);
    languageOf(query);
    const chosen = interestsOf(query);
    const rows = taggedPublicServers(db, userId).map((row) => ({ row, tags: interestTagsOf(row.interest_tags) }));
    const known = new Set(rows.flatMap(({ tags }) => tags));
    const interests = [...INTEREST_IDS.filter((id) => known.has(id)), ...[...known].filter((id) => !(INTEREST_IDS as readonly string[]).includes(id)).sort()];
    const servers = rows
      .filter(({ tags }) => chosen.length === 0 || tags.some((tag) => chosen.includes(tag)))
      .slice(0, SUGGESTIONS_MAX)
      .map(({ row, tags }) => ({
        serverId: row.id,
        name: row.name,
        icon: row.icon_url,
        memberCount: row.member_count,
        blurb: firstLine(row.description),
        description: row.description,
        interests: tags,
        isMember: row.is_member === 1,
      }));
    reply.header("Cache-Control", "no-store");
    return { success: true, servers, interests };
  });
}
