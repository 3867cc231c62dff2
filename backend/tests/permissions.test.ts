// The shared permission table (tests/fixtures/permission-cases.json, also read by the client's
// tests) run twice: against the permission model on the seed itself, and against the same data
// stored in SQLite and read back the way every endpoint reads it.
import fs from "node:fs";
import { describe, expect, it } from "vitest";
import { openDatabase, type Database } from "../src/db/database.js";
import {
  computePermissions,
  hasPermission,
  outranks,
  parsePermissionSet,
  PERMISSIONS,
  type PermissionName,
  type PermissionSeed,
  type SeedOverwrite,
  type SeedRole,
} from "../src/domain/permissions.js";
import { serverAccess } from "../src/domain/servers.js";
import { tempDataDir } from "./helpers.js";

interface FixtureSeed {
  ownerId: string;
  additionalAdmins: string[];
  roles: (SeedRole & { name: string })[];
  channelOverwrites: Record<string, SeedOverwrite[]>;
  members: Record<string, string[]>;
}

interface FixtureCase {
  name: string;
  seed: string;
  userId: string;
  channelId: string | null;
  permissions?: string;
  allowed?: PermissionName[];
  denied?: PermissionName[];
}

const fixture = JSON.parse(
  fs.readFileSync(new URL("./fixtures/permission-cases.json", import.meta.url), "utf8"),
) as { seeds: Record<string, FixtureSeed>; cases: FixtureCase[] };

function expectCase(set: bigint, c: FixtureCase): void {
  if (c.permissions !== undefined) expect(set.toString(), c.name).toBe(c.permissions);
  for (const name of c.allowed ?? []) expect(hasPermission(set, name), `${c.name}: ${name} allowed`).toBe(true);
  for (const name of c.denied ?? []) expect(hasPermission(set, name), `${c.name}: ${name} denied`).toBe(false);
}

/** Stores a fixture seed as server "s-<name>", the way the endpoints would have left it. */
function storeSeed(db: Database, name: string, seed: FixtureSeed): string {
  const serverId = `s-${name}`;
  const userIds = new Set([seed.ownerId, ...seed.additionalAdmins, ...Object.keys(seed.members)]);
  const insertUser = db.prepare(
    `INSERT OR IGNORE INTO users (id, email, username, display_name, password_hash, created_at, updated_at)
     VALUES (?, ?, ?, ?, 'x', 0, 0)`,
  );
  for (const id of userIds) insertUser.run(id, `${id}@example.test`, id, id);
  db.prepare("INSERT INTO servers (id, name, owner_id, created_at, updated_at) VALUES (?, ?, ?, 0, 0)").run(serverId, name, seed.ownerId);
  for (const id of userIds) db.prepare("INSERT INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, 0)").run(serverId, id);
  for (const id of seed.additionalAdmins) db.prepare("INSERT INTO server_admins (server_id, user_id, created_at) VALUES (?, ?, 0)").run(serverId, id);
  const insertRole = db.prepare(
    `INSERT INTO roles (server_id, id, name, position, permissions, is_default, created_at, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, 0, 0)`,
  );
  for (const role of seed.roles) {
    insertRole.run(serverId, role.id, role.name, role.position ?? 0, parsePermissionSet(role.permissions)!.toString(), role.isDefault ? 1 : 0);
  }
  const known = new Set(seed.roles.map((role) => role.id));
  const missing = new Set(Object.values(seed.members).flat().filter((id) => !known.has(id)));
  // A role the seed does not have is one that was deleted after it was handed out.
  for (const id of missing) insertRole.run(serverId, id, id, 9, "8", 0);
  for (const [userId, roleIds] of Object.entries(seed.members)) {
    for (const roleId of roleIds) db.prepare("INSERT INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)").run(serverId, userId, roleId);
  }
  for (const id of missing) db.prepare("DELETE FROM roles WHERE server_id = ? AND id = ?").run(serverId, id);
  for (const [channelId, overwrites] of Object.entries(seed.channelOverwrites)) {
    db.prepare("INSERT INTO channels (id, server_id, name, created_at, updated_at) VALUES (?, ?, ?, 0, 0)").run(channelId, serverId, channelId);
    for (const o of overwrites) {
      db.prepare("INSERT INTO channel_overwrites (channel_id, target_type, target_id, allow, deny) VALUES (?, ?, ?, ?, ?)").run(
        channelId,
        o.type === "member" ? "user" : o.type,
        o.targetId,
        parsePermissionSet(o.allow)!.toString(),
        parsePermissionSet(o.deny)!.toString(),
      );
    }
  }
  return serverId;
}

describe("the shared permission table", () => {
  it.each(fixture.cases)("model: $name", (c) => {
    const seed = fixture.seeds[c.seed]!;
    const permissionSeed: PermissionSeed = { ...seed, myRoleIds: seed.members[c.userId] ?? [] };
    expectCase(computePermissions(permissionSeed, c.userId, c.channelId), c);
  });

  it("stored in SQLite, every case computes the same through the endpoints' access check", () => {
    const db = openDatabase(tempDataDir());
    try {
      const servers = Object.fromEntries(Object.entries(fixture.seeds).map(([name, seed]) => [name, storeSeed(db, name, seed)]));
      for (const c of fixture.cases) {
        expectCase(serverAccess(db, servers[c.seed]!, c.userId).permissions(c.channelId), c);
      }
      // Someone who is not a member has nothing, and is not even told the server exists.
      expect(() => serverAccess(db, servers.guild!, "u-stranger")).toThrow(/not found/i);
    } finally {
      db.close();
    }
  });
});

describe("role hierarchy", () => {
  const seed = { ...fixture.seeds.guild!, myRoleIds: [] };
  const rank = (actor: string, target: string) =>
    outranks(seed, actor, seed.members[actor] ?? [], target, seed.members[target] ?? []);

  it.each([
    ["u-owner", "u-admin", true],
    ["u-admin", "u-owner", false],
    ["u-admin", "u-boss", true],
    ["u-boss", "u-admin", false],
    ["u-boss", "u-mod", true],
    ["u-mod", "u-boss", false],
    ["u-mod", "u-gagged", false], // same top role
    ["u-mod", "u-plain", true],
    ["u-plain", "u-ghost", false], // neither holds a role that exists
    ["u-mod", "u-mod", false],
  ] as const)("%s over %s: %s", (actor, target, expected) => {
    expect(rank(actor, target)).toBe(expected);
  });

  it("reads sets sent as numbers or decimal texts and refuses anything else", () => {
    expect(parsePermissionSet(PERMISSIONS.PIN_MESSAGES.toString())).toBe(PERMISSIONS.PIN_MESSAGES);
    expect(parsePermissionSet(Number(PERMISSIONS.PIN_MESSAGES))).toBe(PERMISSIONS.PIN_MESSAGES);
    for (const bad of [-1, 1.5, "12a", "", null, {}, "1".repeat(21)]) expect(parsePermissionSet(bad)).toBeNull();
  });
});
