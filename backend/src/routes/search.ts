// Search family, the global part: one request answers the quick switcher (`results`: servers,
// channels and people) and the direct-message search box (`users`, `conversations`), limited to
// what the caller may see (domain/search.ts).
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { globalSearch } from "../domain/search.js";
import { optionalText, queryOf } from "./input.js";
import { optionalInteger } from "./server-input.js";

const QUERY_MAX = 100;
const LIMIT_MAX = 25;

export function searchRoutes(app: FastifyInstance, ctx: AppContext): void {
  app.get("/api/search/global", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const query = queryOf(request);
    const q = (optionalText(query, "q", QUERY_MAX) ?? "").trim();
    const limit = optionalInteger(query, "limit", 1, LIMIT_MAX) ?? 10;
    return { success: true, query: q, ...globalSearch(ctx.db, userId, q, limit) };
  });
}
