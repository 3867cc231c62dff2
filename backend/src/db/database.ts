// Opens the SQLite file in the data folder with the settings every connection needs, and brings
// its schema up to date.
import fs from "node:fs";
import path from "node:path";
import BetterSqlite3 from "better-sqlite3";
import { applyMigrations } from "./migrate.js";

export type Database = BetterSqlite3.Database;

export const DATABASE_FILE = "velmor.sqlite3";

export function openDatabase(dataDir: string): Database {
  // The folder will also hold signing keys: keep it private to the user running the server.
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const db = new BetterSqlite3(path.join(dataDir, DATABASE_FILE));
  try {
    db.pragma("journal_mode = WAL");
    db.pragma("foreign_keys = ON");
    db.pragma("synchronous = NORMAL");
    // A second process (the seed command beside a running server) waits instead of failing.
    db.pragma("busy_timeout = 5000");
    applyMigrations(db);
  } catch (error) {
    db.close();
    throw error;
  }
  return db;
}

/** A trivial query that proves the connection is open and the file readable. */
export function databaseIsHealthy(db: Database): boolean {
  try {
    return db.prepare("SELECT 1 AS ok").get() !== undefined;
  } catch {
    return false;
  }
}
