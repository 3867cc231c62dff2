// OAuth2 clients of the service's users: registration (the secret is kept only as a digest and
// shown once, on creation or regeneration), review for the public directory, the single-use
// authorization codes of the consent flow, and the games an app publishes.
import { createHash, randomBytes, timingSafeEqual } from "node:crypto";
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { secretDigest } from "./bots.js";

export interface ClientRow {
  id: string;
  owner_id: string;
  name: string;
  description: string;
  redirect_uris: string;
  allowed_scopes: string;
  client_type: "confidential" | "public";
  website_url: string;
  privacy_policy_url: string;
  terms_of_service_url: string;
  logo_url: string;
  support_email: string;
  categories: string;
  permissions_description: string;
  developer_email: string;
  developer_website: string;
  public: 0 | 1;
  secret_hash: string;
  active: 0 | 1;
  review_state: "pending" | "approved" | "rejected";
  verified: 0 | 1;
  rejection_reason: string | null;
  user_count: number;
  created_at: number;
  updated_at: number;
}

export type ClientFields = Pick<
  ClientRow,
  | "name"
  | "description"
  | "redirect_uris"
  | "allowed_scopes"
  | "client_type"
  | "website_url"
  | "privacy_policy_url"
  | "terms_of_service_url"
  | "logo_url"
  | "support_email"
  | "categories"
  | "permissions_description"
  | "developer_email"
  | "developer_website"
  | "public"
>;

export const CLIENT_FIELD_NAMES: readonly (keyof ClientFields)[] = [
  "name",
  "description",
  "redirect_uris",
  "allowed_scopes",
  "client_type",
  "website_url",
  "privacy_policy_url",
  "terms_of_service_url",
  "logo_url",
  "support_email",
  "categories",
  "permissions_description",
  "developer_email",
  "developer_website",
  "public",
];

export const OAUTH2_SCOPES: Record<string, string> = {
  openid: "Basic OpenID Connect identity",
  profile: "Access to basic profile information (name, username)",
  email: "Access to email address",
  servers: "Access to user's servers and bot invitations (Read only).",
  friends: "Access to friends list (Read only).",
  games: "List this app as a game and report scores (limited profile: id, username, avatar).",
  offline_access: "Keep access while you're not using the app",
};

export const APP_CATEGORIES = [
  { value: "games", label: "Games" },
  { value: "productivity", label: "Productivity" },
  { value: "social", label: "Social" },
  { value: "developer-tools", label: "Developer tools" },
  { value: "education", label: "Education" },
  { value: "entertainment", label: "Entertainment" },
] as const;

/** Authorization codes live this long. */
export const CODE_TTL_MS = 10 * 60_000;

export const newClientSecret = () => randomBytes(32).toString("base64url");

export const findClient = (db: Database, id: string) =>
  db.prepare("SELECT * FROM oauth2_clients WHERE id = ?").get(id) as ClientRow | undefined;

export function jsonList(text: string): string[] {
  try {
    const value = JSON.parse(text) as unknown;
    return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
  } catch {
    return [];
  }
}

export function ownerClientPage(db: Database, ownerId: string, offset: number, limit: number): { rows: ClientRow[]; total: number } {
  const total = (db.prepare("SELECT COUNT(*) AS n FROM oauth2_clients WHERE owner_id = ?").get(ownerId) as { n: number }).n;
  const rows = db
    .prepare("SELECT * FROM oauth2_clients WHERE owner_id = ? ORDER BY created_at, id LIMIT ? OFFSET ?")
    .all(ownerId, limit, offset) as ClientRow[];
  return { rows, total };
}

export function createClient(db: Database, ownerId: string, fields: ClientFields, now: number): { row: ClientRow; secret: string } {
  const id = newId(now);
  const secret = newClientSecret();
  const columns = CLIENT_FIELD_NAMES.join(", ");
  const marks = CLIENT_FIELD_NAMES.map(() => "?").join(", ");
  db.prepare(
    `INSERT INTO oauth2_clients (id, owner_id, ${columns}, secret_hash, created_at, updated_at) VALUES (?, ?, ${marks}, ?, ?, ?)`,
  ).run(id, ownerId, ...CLIENT_FIELD_NAMES.map((name) => fields[name]), secretDigest("oauth2-secret", secret), now, now);
  return { row: findClient(db, id)!, secret };
}

export function updateClient(db: Database, id: string, fields: Partial<ClientFields>, now: number): ClientRow {
  // Column names come from the fixed list, never from the request.
  const names = CLIENT_FIELD_NAMES.filter((name) => fields[name] !== undefined);
  if (names.length > 0) {
    db.prepare(`UPDATE oauth2_clients SET ${names.map((name) => `${name} = ?`).join(", ")}, updated_at = ? WHERE id = ?`).run(
      ...names.map((name) => fields[name]),
      now,
      id,
    );
  }
  return findClient(db, id)!;
}

export function deleteClient(db: Database, id: string): void {
  db.prepare("DELETE FROM oauth2_clients WHERE id = ?").run(id);
}

export function regenerateSecret(db: Database, id: string, now: number): string {
  const secret = newClientSecret();
  db.prepare("UPDATE oauth2_clients SET secret_hash = ?, updated_at = ? WHERE id = ?").run(secretDigest("oauth2-secret", secret), now, id);
  return secret;
}

export function setClientReview(db: Database, id: string, state: ClientRow["review_state"], reason: string | null, now: number): void {
  db.prepare("UPDATE oauth2_clients SET review_state = ?, verified = ?, rejection_reason = ?, updated_at = ? WHERE id = ?").run(
    state,
    state === "approved" ? 1 : 0,
    reason,
    now,
    id,
  );
}

export interface AppQuery {
  search: string | null;
  category: string | null;
  verifiedOnly: boolean;
  offset: number;
  limit: number;
}

/** Active apps listed in the directory and approved by review. */
export function discoverableApps(db: Database, query: AppQuery): { rows: (ClientRow & { developer_name: string })[]; total: number } {
  const where = ["c.public = 1", "c.active = 1", "c.review_state = 'approved'"];
  const params: unknown[] = [];
  if (query.verifiedOnly) where.push("c.verified = 1");
  if (query.category) {
    where.push("EXISTS (SELECT 1 FROM json_each(c.categories) WHERE json_each.value = ?)");
    params.push(query.category);
  }
  if (query.search) {
    where.push("(c.name LIKE ? ESCAPE '\\' OR c.description LIKE ? ESCAPE '\\')");
    const like = `%${query.search.replace(/[\\%_]/g, (ch) => `\\${ch}`)}%`;
    params.push(like, like);
  }
  const clause = where.join(" AND ");
  const total = (db.prepare(`SELECT COUNT(*) AS n FROM oauth2_clients c WHERE ${clause}`).get(...params) as { n: number }).n;
  const rows = db
    .prepare(
      `SELECT c.*, u.display_name AS developer_name FROM oauth2_clients c JOIN users u ON u.id = c.owner_id
       WHERE ${clause} ORDER BY c.user_count DESC, c.created_at, c.id LIMIT ? OFFSET ?`,
    )
    .all(...params, query.limit, query.offset) as (ClientRow & { developer_name: string })[];
  return { rows, total };
}

export function issueCode(
  db: Database,
  grant: { clientId: string; userId: string; redirectUri: string; scopes: string[]; codeChallenge: string | null; codeChallengeMethod: string | null },
  now: number,
): string {
  const code = randomBytes(32).toString("base64url");
  db.prepare(
    `INSERT INTO oauth2_codes (code_hash, client_id, user_id, redirect_uri, scopes, code_challenge, code_challenge_method, expires_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(
    secretDigest("oauth2-code", code),
    grant.clientId,
    grant.userId,
    grant.redirectUri,
    grant.scopes.join(" "),
    grant.codeChallenge,
    grant.codeChallengeMethod,
    now + CODE_TTL_MS,
  );
  db.prepare("DELETE FROM oauth2_codes WHERE expires_at < ?").run(now - CODE_TTL_MS);
  return code;
}

export interface GameRow {
  id: string;
  client_id: string;
  name: string;
  category: string;
  short_description: string;
  embed_url: string;
  icon_url: string;
  cover_url: string;
  min_players: number;
  max_players: number;
  supports_spectators: 0 | 1;
  created_at: number;
  updated_at: number;
}

export type GameFields = Omit<GameRow, "id" | "client_id" | "created_at" | "updated_at">;

export const clientGames = (db: Database, clientId: string) =>
  db.prepare("SELECT * FROM oauth2_app_games WHERE client_id = ? ORDER BY created_at, id").all(clientId) as GameRow[];

export const findGame = (db: Database, id: string) => db.prepare("SELECT * FROM oauth2_app_games WHERE id = ?").get(id) as GameRow | undefined;

export function saveGame(db: Database, clientId: string, id: string | null, fields: GameFields, now: number): GameRow {
  const values = [
    fields.name,
    fields.category,
    fields.short_description,
    fields.embed_url,
    fields.icon_url,
    fields.cover_url,
    fields.min_players,
    fields.max_players,
    fields.supports_spectators,
  ];
  if (id === null) {
    const newGameId = newId(now);
    db.prepare(
      `INSERT INTO oauth2_app_games (id, client_id, name, category, short_description, embed_url, icon_url, cover_url,
         min_players, max_players, supports_spectators, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    ).run(newGameId, clientId, ...values, now, now);
    return findGame(db, newGameId)!;
  }
  db.prepare(
    `UPDATE oauth2_app_games SET name = ?, category = ?, short_description = ?, embed_url = ?, icon_url = ?, cover_url = ?,
       min_players = ?, max_players = ?, supports_spectators = ?, updated_at = ? WHERE id = ?`,
  ).run(...values, now, id);
  return findGame(db, id)!;
}

export function deleteGame(db: Database, id: string): void {
  db.prepare("DELETE FROM oauth2_app_games WHERE id = ?").run(id);
}

export interface CodeRow {
  code_hash: string;
  client_id: string;
  user_id: string;
  redirect_uri: string;
  scopes: string;
  code_challenge: string | null;
  code_challenge_method: string | null;
  expires_at: number;
  used_at: number | null;
}

/** Access tokens from a code exchange live this long. */
export const ACCESS_TOKEN_TTL_MS = 60 * 60_000;

/**
 * Takes the code for its one use: answers its row when it existed, was unused and had not
 * expired, marking it used in the same statement; null otherwise (a second exchange included).
 */
export function consumeCode(db: Database, code: string, now: number): CodeRow | null {
  const hash = secretDigest("oauth2-code", code);
  const taken = db.prepare("UPDATE oauth2_codes SET used_at = ? WHERE code_hash = ? AND used_at IS NULL AND expires_at > ?").run(now, hash, now);
  if (taken.changes !== 1) return null;
  return db.prepare("SELECT * FROM oauth2_codes WHERE code_hash = ?").get(hash) as CodeRow;
}

export function secretMatches(client: ClientRow, secret: string): boolean {
  const stored = Buffer.from(client.secret_hash, "hex");
  const given = Buffer.from(secretDigest("oauth2-secret", secret), "hex");
  return stored.length === given.length && timingSafeEqual(stored, given);
}

/** Whether the PKCE verifier answers the code's challenge ("S256" or "plain"). */
export function verifierMatches(row: Pick<CodeRow, "code_challenge" | "code_challenge_method">, verifier: string): boolean {
  if (!row.code_challenge) return true;
  const expected = row.code_challenge_method === "S256" ? createHash("sha256").update(verifier).digest("base64url") : verifier;
  const a = Buffer.from(expected);
  const b = Buffer.from(row.code_challenge);
  return a.length === b.length && timingSafeEqual(a, b);
}

export function issueAccessToken(db: Database, grant: { clientId: string; userId: string; scopes: string }, now: number): string {
  const token = randomBytes(32).toString("base64url");
  db.prepare("INSERT INTO oauth2_tokens (token_hash, client_id, user_id, scopes, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?)").run(
    secretDigest("oauth2-token", token),
    grant.clientId,
    grant.userId,
    grant.scopes,
    now,
    now + ACCESS_TOKEN_TTL_MS,
  );
  db.prepare("DELETE FROM oauth2_tokens WHERE expires_at < ?").run(now);
  return token;
}

export function findAccessToken(db: Database, token: string, now: number): { client_id: string; user_id: string; scopes: string } | undefined {
  return db
    .prepare("SELECT client_id, user_id, scopes FROM oauth2_tokens WHERE token_hash = ? AND expires_at > ?")
    .get(secretDigest("oauth2-token", token), now) as { client_id: string; user_id: string; scopes: string } | undefined;
}
