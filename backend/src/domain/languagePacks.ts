// Community language packs: browsing approved packs, their catalogs, and each user's active pack.
import type { Database } from "../db/database.js";

export interface LanguagePackRow {
  pack_id: string;
  locale: string;
  locale_name: string;
  author_id: string | null;
  status: string;
  is_official: 0 | 1;
  completion_percent: number;
  download_count: number;
  vote_count: number;
  catalog: string;
  created_at: number;
}

export interface NewLanguagePack {
  packId: string;
  locale: string;
  localeName: string;
  authorId: string | null;
  status?: string;
  isOfficial?: boolean;
  completionPercent?: number;
  downloadCount?: number;
  catalog: Record<string, string>;
  now: number;
}

export function insertLanguagePack(db: Database, pack: NewLanguagePack): void {
  db.prepare(
    `INSERT INTO language_packs (pack_id, locale, locale_name, author_id, status, is_official, completion_percent,
                                 download_count, catalog, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(
    pack.packId,
    pack.locale,
    pack.localeName,
    pack.authorId,
    pack.status ?? "approved",
    pack.isOfficial ? 1 : 0,
    pack.completionPercent ?? 0,
    pack.downloadCount ?? 0,
    JSON.stringify(pack.catalog),
    pack.now,
  );
}

/** Approved packs, optionally of one locale (exact, ignoring case), most used first. */
export function approvedPacks(db: Database, locale: string | null, limit: number): (LanguagePackRow & { author_username: string | null; author_name: string | null })[] {
  return db
    .prepare(
      `SELECT p.*, u.username AS author_username, u.display_name AS author_name
       FROM language_packs p LEFT JOIN users u ON u.id = p.author_id
       WHERE p.status = 'approved' AND (? IS NULL OR p.locale = ? COLLATE NOCASE)
       ORDER BY p.is_official DESC, p.download_count DESC, p.created_at, p.pack_id
       LIMIT ?`,
    )
    .all(locale, locale, limit) as (LanguagePackRow & { author_username: string | null; author_name: string | null })[];
}

export function approvedPack(db: Database, packId: string): LanguagePackRow | undefined {
  return db.prepare("SELECT * FROM language_packs WHERE pack_id = ? AND status = 'approved'").get(packId) as LanguagePackRow | undefined;
}

/** Makes the pack the user's active one and counts the download. */
export function setActivePack(db: Database, userId: string, packId: string, now: number): void {
  db.prepare(
    `INSERT INTO active_language_packs (user_id, pack_id, applied_at) VALUES (?, ?, ?)
     ON CONFLICT (user_id) DO UPDATE SET pack_id = excluded.pack_id, applied_at = excluded.applied_at`,
  ).run(userId, packId, now);
  db.prepare("UPDATE language_packs SET download_count = download_count + 1 WHERE pack_id = ?").run(packId);
}

export function activePackOf(db: Database, userId: string): { pack_id: string; locale: string; applied_at: number } | undefined {
  return db
    .prepare(
      `SELECT a.pack_id, p.locale, a.applied_at FROM active_language_packs a JOIN language_packs p ON p.pack_id = a.pack_id
       WHERE a.user_id = ?`,
    )
    .get(userId) as { pack_id: string; locale: string; applied_at: number } | undefined;
}

export function clearActivePackOf(db: Database, userId: string): void {
  db.prepare("DELETE FROM active_language_packs WHERE user_id = ?").run(userId);
}
