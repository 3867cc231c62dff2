// Writing roles: creating, changing, reordering and deleting a server's roles, the roles a member
// holds, and the member pages of a server and of a role. Callers check rights first.
import type { Database } from "../db/database.js";
import { escapeLike } from "./sqlText.js";

/** Role columns a change may set. */
const ROLE_COLUMNS = new Set(["name", "color", "position", "permissions", "hoist", "mentionable"]);

export interface NewRole {
  serverId: string;
  id: string;
  name: string;
  color: string;
  permissions: bigint;
  hoist: boolean;
  mentionable: boolean;
  now: number;
}

/** How many members hold each role of the server. */
export function roleMemberCounts(db: Database, serverId: string): Map<string, number> {
  return new Map(
    (
      db.prepare("SELECT role_id, COUNT(*) AS n FROM member_roles WHERE server_id = ? GROUP BY role_id").all(serverId) as {
        role_id: string;
        n: number;
      }[]
    ).map((row) => [row.role_id, row.n]),
  );
}

/** Adds a role at the bottom, just above "@everyone". */
export function insertRole(db: Database, role: NewRole): void {
  const { serverId, id, now } = role;
  db.transaction(() => {
    db.prepare("UPDATE roles SET position = position + 1 WHERE server_id = ? AND is_default = 0").run(serverId);
    db.prepare(
      `INSERT INTO roles (server_id, id, name, color, position, permissions, hoist, mentionable, created_at, updated_at)
       VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?)`,
    ).run(serverId, id, role.name, role.color, role.permissions.toString(), role.hoist ? 1 : 0, role.mentionable ? 1 : 0, now, now);
  })();
}

export function moveRoles(db: Database, serverId: string, moves: { id: string; position: number }[], now: number): void {
  const update = db.prepare("UPDATE roles SET position = ?, updated_at = ? WHERE server_id = ? AND id = ?");
  db.transaction(() => {
    for (const move of moves) update.run(move.position, now, serverId, move.id);
  })();
}

/** Sets the given columns of one role. */
export function updateRole(db: Database, serverId: string, roleId: string, changes: [string, unknown][], now: number): void {
  for (const [column] of changes) if (!ROLE_COLUMNS.has(column)) throw new Error(`not a role column: ${column}`);
  db.prepare(`UPDATE roles SET ${changes.map(([c]) => `${c} = ?`).join(", ")}, updated_at = ? WHERE server_id = ? AND id = ?`).run(
    ...changes.map(([, v]) => v),
    now,
    serverId,
    roleId,
  );
}

/** Deletes a role with its overwrites on the server's channels and categories. */
export function deleteRole(db: Database, serverId: string, roleId: string): void {
  db.transaction(() => {
    db.prepare("DELETE FROM roles WHERE server_id = ? AND id = ?").run(serverId, roleId);
    db.prepare(
      `DELETE FROM channel_overwrites WHERE target_type = 'role' AND target_id = ?
         AND channel_id IN (SELECT id FROM channels WHERE server_id = ?)`,
    ).run(roleId, serverId);
    db.prepare(
      `DELETE FROM category_overwrites WHERE target_type = 'role' AND target_id = ?
         AND category_id IN (SELECT id FROM categories WHERE server_id = ?)`,
    ).run(roleId, serverId);
  })();
}

/** Replaces the roles a member holds. */
export function setMemberRoles(db: Database, serverId: string, userId: string, roleIds: string[]): void {
  db.transaction(() => {
    db.prepare("DELETE FROM member_roles WHERE server_id = ? AND user_id = ?").run(serverId, userId);
    const insert = db.prepare("INSERT INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)");
    for (const id of roleIds) insert.run(serverId, userId, id);
  })();
}

export interface MemberPageRow {
  user_id: string;
  display_name: string;
  username: string;
  nickname: string | null;
  joined_at: number;
  created_at: number;
  avatar_url: string | null;
  server_avatar_url: string;
}

/** A page of the server's members by name, optionally only those in `only`, matching the search. */
export function memberPageRows(
  db: Database,
  serverId: string,
  page: { limit: number; offset: number; search: string },
  only?: string[],
): { total: number; rows: MemberPageRow[] } {
  const { limit, offset, search } = page;
  const like = `%${escapeLike(search)}%`;
  const filter = only ? ` AND m.user_id IN (${only.map(() => "?").join(", ") || "NULL"})` : "";
  const where = `m.server_id = ?${filter} AND (? = '' OR u.display_name LIKE ? ESCAPE '\\' OR u.username LIKE ? ESCAPE '\\' OR m.nickname LIKE ? ESCAPE '\\')`;
  const params = [serverId, ...(only ?? []), search, like, like, like];
  const from = "FROM server_members m JOIN users u ON u.id = m.user_id LEFT JOIN user_profiles p ON p.user_id = m.user_id";
  const total = (db.prepare(`SELECT COUNT(*) AS n ${from} WHERE ${where}`).get(...params) as { n: number }).n;
  const rows = db
    .prepare(
      `SELECT m.user_id, u.display_name, u.username, m.nickname, m.joined_at, u.created_at, p.avatar_url, m.server_avatar_url ${from}
       WHERE ${where} ORDER BY u.display_name COLLATE NOCASE, m.user_id LIMIT ? OFFSET ?`,
    )
    .all(...params, limit, offset) as MemberPageRow[];
  return { total, rows };
}
