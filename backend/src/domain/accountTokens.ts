// One-time tokens of the account flows: e-mail verification and password-reset links, and the
// restore token handed to a sign-in of an account pending deletion. Single use, expiring, and
// stored only as digests.
import type { Database } from "../db/database.js";
import { newOpaqueToken, tokenDigest, type Aal } from "../auth/tokens.js";

export type AccountTokenPurpose = "verify_email" | "reset_password" | "restore_account";

export interface AccountTokenRow {
  token_hash: string;
  purpose: AccountTokenPurpose;
  user_id: string;
  email: string;
  aal: Aal | null;
  created_at: number;
  expires_at: number;
  used_at: number | null;
}

export function issueAccountToken(
  db: Database,
  purpose: AccountTokenPurpose,
  user: { id: string; email: string },
  ttlMs: number,
  now: number,
  aal: Aal | null = null,
): string {
  const token = newOpaqueToken();
  // Spent and expired tokens of this user and purpose are of no further use.
  db.prepare(
    "DELETE FROM account_tokens WHERE user_id = ? AND purpose = ? AND (used_at IS NOT NULL OR expires_at <= ?)",
  ).run(user.id, purpose, now);
  db.prepare(
    `INSERT INTO account_tokens (token_hash, purpose, user_id, email, aal, created_at, expires_at)
     VALUES (?, ?, ?, ?, ?, ?, ?)`,
  ).run(tokenDigest(token), purpose, user.id, user.email, aal, now, now + ttlMs);
  return token;
}

export type TokenLookup = { ok: true; row: AccountTokenRow } | { ok: false; reason: "invalid" | "expired" };

/** Finds a usable token without spending it. */
export function peekAccountToken(
  db: Database,
  purpose: AccountTokenPurpose,
  token: string,
  now: number,
): TokenLookup {
  const row = db
    .prepare("SELECT * FROM account_tokens WHERE token_hash = ? AND purpose = ?")
    .get(tokenDigest(token), purpose) as AccountTokenRow | undefined;
  if (!row || row.used_at !== null) return { ok: false, reason: "invalid" };
  if (row.expires_at <= now) return { ok: false, reason: "expired" };
  return { ok: true, row };
}

/** Spends a token; call inside the transaction that acts on it. */
export function spendAccountToken(
  db: Database,
  purpose: AccountTokenPurpose,
  token: string,
  now: number,
): TokenLookup {
  const lookup = peekAccountToken(db, purpose, token, now);
  if (lookup.ok) db.prepare("UPDATE account_tokens SET used_at = ? WHERE token_hash = ?").run(now, lookup.row.token_hash);
  return lookup;
}
