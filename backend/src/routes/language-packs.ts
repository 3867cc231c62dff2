// Language packs family (browsing and applying): approved community packs, their catalogs, and the
// signed-in user's active pack. Writing, reviewing and voting on packs are not served here.
import type { FastifyInstance } from "fastify";
import { isoTime } from "../domain/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { activePackOf, approvedPack, approvedPacks, clearActivePackOf, setActivePack, type LanguagePackRow } from "../domain/languagePacks.js";
import { HttpError } from "../errors.js";
import { badRequest, optionalText, queryOf } from "./input.js";
import { optionalInteger } from "./server-input.js";

const BROWSE_MAX = 100;
const PACK_ID = /^[A-Za-z0-9_-]{1,64}$/;

const packRecord = (row: LanguagePackRow & { author_username?: string | null; author_name?: string | null }) => ({
  pack_id: row.pack_id,
  locale: row.locale,
  locale_name: row.locale_name,
  status: row.status,
  rejection_reason: null,
  vote_count: row.vote_count,
  author_username: row.author_username ?? null,
  author_name: row.author_name ?? null,
  is_official: row.is_official === 1,
  completion_percent: row.completion_percent,
  download_count: row.download_count,
});

export function languagePacksRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  const packOf = (packId: string) => {
    if (!PACK_ID.test(packId)) throw badRequest("Invalid pack id.");
    const pack = approvedPack(db, packId);
    if (!pack) throw new HttpError(404, "PACK_NOT_FOUND", "Language pack not found.");
    return pack;
  };

  app.get("/api/language-packs/browse", { preHandler: auth }, async (request) => {
    const query = queryOf(request);
    const limit = optionalInteger(query, "limit", 1, BROWSE_MAX) ?? 20;
    const locale = optionalText(query, "locale", 35)?.trim() || null;
    return { success: true, packs: approvedPacks(db, locale, limit).map(packRecord) };
  });

  app.get<{ Params: { packId: string } }>("/api/language-packs/browse/:packId/catalog", { preHandler: auth }, async (request) => {
    const pack = packOf(request.params.packId);
    return { success: true, catalog: JSON.parse(pack.catalog) as Record<string, string> };
  });

  app.post<{ Params: { packId: string } }>("/api/language-packs/:packId/apply", { preHandler: auth }, async (request) => {
    const pack = packOf(request.params.packId);
    setActivePack(db, authOf(request).userId, pack.pack_id, Date.now());
    return { success: true, locale: pack.locale };
  });

  app.get("/api/language-packs/active", { preHandler: auth }, async (request) => {
    const active = activePackOf(db, authOf(request).userId);
    return { success: true, active: active ? { pack_id: active.pack_id, locale: active.locale, applied_at: isoTime(active.applied_at) } : null };
  });

  app.delete("/api/language-packs/active", { preHandler: auth }, async (request) => {
    clearActivePackOf(db, authOf(request).userId);
    return { success: true };
  });
}
