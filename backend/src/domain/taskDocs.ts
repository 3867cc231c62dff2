// The stored shared document of a task: the whole Yjs state as one update, the editor's last JSON
// snapshot and a version that rises with every store. Stored state is only ever merged into, so a
// late or partial save never removes what another editor wrote.
import * as Y from "yjs";
import type { Database } from "../db/database.js";

export interface StoredTaskDoc {
  ydoc: Uint8Array;
  version: number;
}

export function loadTaskDoc(db: Database, taskId: string): StoredTaskDoc | null {
  const row = db.prepare("SELECT ydoc, version FROM task_docs WHERE task_id = ?").get(taskId) as { ydoc: Buffer; version: number } | undefined;
  return row ? { ydoc: new Uint8Array(row.ydoc), version: row.version } : null;
}

/** Stores the whole state; answers the new version, or null when the task is gone. */
export function storeTaskDoc(db: Database, taskId: string, state: Uint8Array, snapshot: string | null, now: number): number | null {
  if (!db.prepare("SELECT 1 FROM tasks WHERE id = ?").get(taskId)) return null;
  db.prepare(
    `INSERT INTO task_docs (task_id, ydoc, snapshot, version, updated_at) VALUES (?, ?, COALESCE(?, '{}'), 1, ?)
     ON CONFLICT (task_id) DO UPDATE SET ydoc = excluded.ydoc, snapshot = COALESCE(?, task_docs.snapshot),
       version = task_docs.version + 1, updated_at = excluded.updated_at`,
  ).run(taskId, Buffer.from(state), snapshot, now, snapshot);
  return (db.prepare("SELECT version FROM task_docs WHERE task_id = ?").get(taskId) as { version: number }).version;
}

/** A Yjs document holding the stored state (empty when nothing is stored). */
export function storedDocument(db: Database, taskId: string): Y.Doc {
  const doc = new Y.Doc({ gc: true });
  const stored = loadTaskDoc(db, taskId);
  if (stored) Y.applyUpdate(doc, stored.ydoc);
  return doc;
}

/** Whether `bytes` decode as a Yjs update (applying garbage could corrupt a document). */
export function isYjsUpdate(bytes: Uint8Array): boolean {
  try {
    Y.decodeUpdate(bytes);
    return true;
  } catch {
    return false;
  }
}

/** What `doc` holds beyond the state vector `sv`; null when nothing. */
export function missingFrom(doc: Y.Doc, sv: Uint8Array | null): Uint8Array | null {
  const theirs = sv ? Y.decodeStateVector(sv) : new Map<number, number>();
  const mine = Y.decodeStateVector(Y.encodeStateVector(doc));
  let ahead = false;
  for (const [client, clock] of mine) if (clock > (theirs.get(client) ?? 0)) ahead = true;
  // Deletions do not move the state vector; a doc that only deleted is rare and reaches the
  // joiner through the stored copy or the next update.
  if (!ahead) return null;
  return Y.encodeStateAsUpdate(doc, sv ?? undefined);
}

/** Whether a peer with state vector `sv` holds anything `doc` lacks. */
export function hasMoreThan(sv: Uint8Array, doc: Y.Doc): boolean {
  const theirs = Y.decodeStateVector(sv);
  const mine = Y.decodeStateVector(Y.encodeStateVector(doc));
  for (const [client, clock] of theirs) if (clock > (mine.get(client) ?? 0)) return true;
  return false;
}

/**
 * Applies `update` to `doc` and answers what it added (null when nothing): the part of the
 * update the document did not hold yet, deletions included.
 */
export function mergeInto(doc: Y.Doc, update: Uint8Array): Uint8Array | null {
  let added: Uint8Array | null = null;
  // The document reports a transaction's own changes, and only when there were any.
  const take = (change: Uint8Array) => {
    added = added ? Y.mergeUpdates([added, change]) : change;
  };
  doc.on("update", take);
  try {
    Y.applyUpdate(doc, update, "merge");
  } finally {
    doc.off("update", take);
  }
  return added;
}
