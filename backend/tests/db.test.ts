import BetterSqlite3 from "better-sqlite3";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { openDatabase } from "../src/db/database.js";
import { newId } from "../src/db/ids.js";
import { searchMessages, type SearchSort } from "../src/domain/messageSearch.js";
import { DEFAULT_EVERYONE_PERMS } from "../src/domain/permissions.js";
import { applyMigrations, readMigrations, type Migration } from "../src/db/migrate.js";
import { seed } from "../src/domain/seed.js";
import { tempDataDir } from "./helpers.js";

describe("migrations", () => {
  it("apply once, record one row per file, and are a no-op on restart", async () => {
    const dir = tempDataDir();
    const files = readMigrations();
    expect(files.length).toBeGreaterThan(0);

    openDatabase(dir).close();
    const db = openDatabase(dir);
    expect(applyMigrations(db)).toEqual([]);
    const rows = db.prepare("SELECT version, COUNT(*) AS n FROM schema_migrations GROUP BY version").all();
    expect(rows).toEqual(files.map((m) => ({ version: m.version, n: 1 })));
    expect(db.pragma("journal_mode", { simple: true })).toBe("wal");
    expect(db.pragma("foreign_keys", { simple: true })).toBe(1);
    db.close();
  });

  it("roll back a failing file completely and refuse edited or unknown history", () => {
    const db = new BetterSqlite3(path.join(tempDataDir(), "m.sqlite3"));
    const m = (version: number, sql: string): Migration => ({ version, name: `m${version}`, sql, checksum: sql });
    const first = m(1, "CREATE TABLE a (x INTEGER);");

    expect(() => applyMigrations(db, [first, m(2, "CREATE TABLE b (x); INSERT INTO nope VALUES (1);")])).toThrow(/nope/);
    expect(db.prepare("SELECT version FROM schema_migrations").all()).toEqual([{ version: 1 }]);
    expect(db.prepare("SELECT name FROM sqlite_master WHERE name = 'b'").get()).toBeUndefined();

    expect(() => applyMigrations(db, [m(1, "CREATE TABLE a (y TEXT);")])).toThrow(/changed after it was applied/);
    expect(() => applyMigrations(db, [])).toThrow(/newer version/);
    expect(applyMigrations(db, [first, m(2, "CREATE TABLE b (x);")])).toEqual([2]);
    db.close();
  });
});

describe("schema", () => {
  it.each([
    { column: "email", value: "DEMO@Velmor.Local" },
    { column: "username", value: "DeMo" },
  ])("$column is unique without regard to case", async ({ column, value }) => {
    const db = openDatabase(tempDataDir());
    await seed(db, { demoPassword: "pw" });
    const row = { email: "other@velmor.local", username: "other", [column]: value };
    expect(() =>
      db.prepare(
        `INSERT INTO users (id, email, username, display_name, password_hash, created_at, updated_at)
         VALUES (?, ?, ?, 'X', 'h', 0, 0)`,
      ).run(newId(), row.email, row.username),
    ).toThrow(/UNIQUE/);
    db.close();
  });
});

/** A database with the migrations below `version` applied, holding user "u" and server "s". */
function databaseBefore(version: number) {
  const db = new BetterSqlite3(path.join(tempDataDir(), "old.sqlite3"));
  db.pragma("foreign_keys = ON");
  const all = readMigrations();
  applyMigrations(db, all.filter((m) => m.version < version));
  db.exec(`INSERT INTO users (id, email, username, display_name, password_hash, created_at, updated_at)
             VALUES ('u', 'u@x.test', 'u', 'U', 'h', 0, 0);
           INSERT INTO servers (id, name, owner_id, created_at, updated_at) VALUES ('s', 'Old', 'u', 0, 0);`);
  return { db, all };
}

describe("servers from before roles existed", () => {
  it("get their @everyone role with the default set and a default channel when the schema is upgraded", () => {
    const { db, all } = databaseBefore(10);
    db.exec(`INSERT INTO channels (id, server_id, name, position, created_at, updated_at) VALUES ('c2', 's', 'b', 1, 0, 0);
             INSERT INTO channels (id, server_id, name, position, created_at, updated_at) VALUES ('c1', 's', 'a', 0, 0, 0);`);
    applyMigrations(db, all);
    expect(db.prepare("SELECT id, permissions, is_default FROM roles WHERE server_id = 's'").all()).toEqual([
      { id: "@everyone", permissions: DEFAULT_EVERYONE_PERMS.toString(), is_default: 1 },
    ]);
    expect(db.prepare("SELECT default_channel_id, type FROM servers").get()).toEqual({ default_channel_id: "c1", type: "public" });
    db.close();
  });
});

describe("messages from before direct messages existed", () => {
  it("keep every row, reaction and mention when the message table is rebuilt, and still cascade", () => {
    const { db, all } = databaseBefore(30);
    db.exec(`INSERT INTO channels (id, server_id, name, created_at, updated_at) VALUES ('c', 's', 'general', 0, 0);
             INSERT INTO messages (id, channel_id, server_id, sender_id, content, nonce, pinned_at, created_at)
               VALUES ('m1', 'c', 's', 'u', 'hello', 'n1', 5, 1), ('m2', 'c', 's', 'u', 'again', NULL, NULL, 2);
             INSERT INTO message_reactions VALUES ('m1', '👍', 'u', 3), ('m2', '🎉', 'u', 4);
             INSERT INTO message_mentions VALUES ('m1', 'u', 'c', 1);`);
    applyMigrations(db, all);
    expect(db.prepare("SELECT id, channel_id, conversation_id, content, nonce, pinned_at FROM messages ORDER BY id").all()).toEqual([
      { id: "m1", channel_id: "c", conversation_id: null, content: "hello", nonce: "n1", pinned_at: 5 },
      { id: "m2", channel_id: "c", conversation_id: null, content: "again", nonce: null, pinned_at: null },
    ]);
    expect(db.prepare("SELECT COUNT(*) AS n FROM message_reactions").get()).toEqual({ n: 2 });
    expect(db.pragma("foreign_key_check")).toEqual([]);
    db.prepare("DELETE FROM messages WHERE id = 'm1'").run();
    expect(db.prepare("SELECT message_id FROM message_reactions UNION ALL SELECT message_id FROM message_mentions").all()).toEqual([
      { message_id: "m2" },
    ]);
    // A message belongs to a channel or to a conversation, never to both or neither.
    expect(() => db.prepare("INSERT INTO messages (id, sender_id, created_at) VALUES ('m3', 'u', 9)").run()).toThrow(/CHECK/);
    db.close();
  });
});

describe("messages from before the time-ordered search index", () => {
  it("are all found in time order once the schema is upgraded, and the index follows edits, moves and deletes", () => {
    const { db, all } = databaseBefore(140);
    db.exec(`INSERT INTO channels (id, server_id, name, created_at, updated_at) VALUES ('c', 's', 'general', 0, 0), ('d', 's', 'random', 0, 0);
             INSERT INTO messages (id, channel_id, server_id, sender_id, content, created_at)
               VALUES ('m2', 'c', 's', 'u', 'pear pie', 5), ('m1', 'd', 's', 'u', 'a pear', 5), ('m3', 'c', 's', 'u', 'plum', 6),
                      ('m4', 'c', 's', 'u', 'pear', 2);`);
    applyMigrations(db, all);
    const query = { text: "pear", authorName: [], has: [], channelName: [], mentions: [], before: null, after: null, pinned: null, limit: 10, offset: 0 };
    const found = (sort: SearchSort, channelIds = ["c", "d"], extra = {}) => {
      const { rows, total } = searchMessages(db, { channelIds }, { ...query, sort, ...extra });
      return { ids: rows.map((row) => row.id), total };
    };
    expect(found("newest")).toEqual({ ids: ["m2", "m1", "m4"], total: 3 });
    expect(found("oldest")).toEqual({ ids: ["m4", "m1", "m2"], total: 3 });
    expect(found("newest", ["c"])).toEqual({ ids: ["m2", "m4"], total: 2 });
    expect(found("newest", ["c", "d"], { after: 3, before: 6 })).toEqual({ ids: ["m2", "m1"], total: 2 });
    db.exec(`UPDATE messages SET content = 'pear tart' WHERE id = 'm3';
             UPDATE messages SET channel_id = 'd' WHERE id = 'm4';
             DELETE FROM messages WHERE id = 'm2';`);
    expect(found("newest")).toEqual({ ids: ["m3", "m1", "m4"], total: 3 });
    expect(found("newest", ["c"])).toEqual({ ids: ["m3"], total: 1 });
    db.close();
  });
});

describe("newId", () => {
  it("stays unique and increasing past 4096 ids in one millisecond and across a clock step back", () => {
    const now = Date.now();
    const ids = [
      ...Array.from({ length: 10_000 }, () => newId(now)),
      ...Array.from({ length: 10 }, () => newId(now - 60_000)),
    ].map(BigInt);
    for (let i = 1; i < ids.length; i++) expect(ids[i]! > ids[i - 1]!).toBe(true);
    expect(ids.every((id) => id < 2n ** 63n)).toBe(true);
  });
});
