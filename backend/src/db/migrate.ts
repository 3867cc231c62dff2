// Schema migrations: numbered SQL files in backend/migrations ("0001_initial.sql", ...), applied
// in order, each in its own transaction together with its row in schema_migrations. A checksum
// of each applied file is kept so that editing a migration after it ran is caught at start
// instead of leaving databases that silently differ: change the schema with a new file.
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type BetterSqlite3 from "better-sqlite3";

export const MIGRATIONS_DIR = fileURLToPath(new URL("../../migrations/", import.meta.url));

export interface Migration {
  version: number;
  name: string;
  sql: string;
  checksum: string;
}

const FILE_PATTERN = /^(\d+)_([a-z0-9_]+)\.sql$/;

export function readMigrations(dir: string = MIGRATIONS_DIR): Migration[] {
  const migrations: Migration[] = [];
  for (const file of fs.readdirSync(dir)) {
    if (!file.endsWith(".sql")) continue;
    const match = FILE_PATTERN.exec(file);
    if (!match) throw new Error(`Migration file name "${file}" does not match NNNN_name.sql`);
    const sql = fs.readFileSync(path.join(dir, file), "utf8");
    migrations.push({
      version: Number(match[1]),
      name: match[2] ?? file,
      sql,
      checksum: createHash("sha256").update(sql).digest("hex"),
    });
  }
  migrations.sort((a, b) => a.version - b.version);
  for (let i = 1; i < migrations.length; i++) {
    if (migrations[i]?.version === migrations[i - 1]?.version) {
      throw new Error(`Two migrations share version ${migrations[i]?.version}`);
    }
  }
  return migrations;
}

interface AppliedRow {
  version: number;
  name: string;
  checksum: string;
}

/** Applies every pending migration; returns the versions applied by this call. */
export function applyMigrations(
  db: BetterSqlite3.Database,
  migrations: Migration[] = readMigrations(),
): number[] {
  db.exec(`CREATE TABLE IF NOT EXISTS schema_migrations (
    version    INTEGER PRIMARY KEY,
    name       TEXT    NOT NULL,
    checksum   TEXT    NOT NULL,
    applied_at INTEGER NOT NULL
  )`);

  const known = new Map(migrations.map((m) => [m.version, m]));
  const appliedRows = () =>
    new Map(
      (db.prepare("SELECT version, name, checksum FROM schema_migrations").all() as AppliedRow[])
        .map((row) => [row.version, row]),
    );

  for (const row of appliedRows().values()) {
    const migration = known.get(row.version);
    if (!migration) {
      throw new Error(
        `The database has migration ${row.version} (${row.name}) that this build does not know; ` +
          "it was written by a newer version of the back end",
      );
    }
    if (migration.checksum !== row.checksum) {
      throw new Error(
        `Migration ${row.version} (${row.name}) changed after it was applied; ` +
          "add a new migration instead of editing an applied one",
      );
    }
  }

  const record = db.prepare(
    "INSERT INTO schema_migrations (version, name, checksum, applied_at) VALUES (?, ?, ?, ?)",
  );
  const appliedNow: number[] = [];
  for (const migration of migrations) {
    // IMMEDIATE takes the write lock first, so two processes starting together cannot both
    // apply the same file; the loser sees the row once it gets the lock and skips it.
    const applied = db
      .transaction(() => {
        const exists = db
          .prepare("SELECT 1 FROM schema_migrations WHERE version = ?")
          .get(migration.version);
        if (exists) return false;
        db.exec(migration.sql);
        record.run(migration.version, migration.name, migration.checksum, Date.now());
        return true;
      })
      .immediate();
    if (applied) appliedNow.push(migration.version);
  }
  return appliedNow;
}
