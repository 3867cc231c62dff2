// Realtime sessions and their resume buffers in SQLite. Each realtime session numbers the events it
// is sent (`_seq`, from 1) and keeps the published ones, within the size and age limits, so that a
// client that lost its socket (or a back end that restarted) can be sent exactly what it missed.
// Numbers handed out for direct answers (the session bundle, sign-out notices) are not kept: a
// resume only has to cover published events, so gaps in the numbering are harmless.
import type { RealtimeConfig } from "../config.js";
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";

export interface RealtimeSessionRow {
  id: string;
  user_id: string;
  auth_session_id: string;
  last_seq: number;
  trimmed_through: number;
  created_at: number;
  disconnected_at: number | null;
}

export interface StoredEvent {
  seq: number;
  eventId: string;
  event: string;
  payload: Record<string, unknown>;
}

export type ReplayOutcome = { covered: true; events: StoredEvent[] } | { covered: false };

type Limits = Pick<RealtimeConfig, "bufferSize" | "bufferAgeMs" | "maxSessionsPerUser">;

export class ResumeStore {
  constructor(
    private readonly db: Database,
    private readonly limits: Limits,
  ) {}

  /** At start nothing is connected: whatever was live before a restart is now waiting for resume. */
  markAllDisconnected(now: number): void {
    this.db.prepare("UPDATE realtime_sessions SET disconnected_at = ? WHERE disconnected_at IS NULL").run(now);
  }

  find(id: string): RealtimeSessionRow | undefined {
    return this.db.prepare("SELECT * FROM realtime_sessions WHERE id = ?").get(id) as RealtimeSessionRow | undefined;
  }

  /** A new live session; the user's oldest sessions without a socket make room beyond the limit. */
  open(userId: string, authSessionId: string, now: number): RealtimeSessionRow {
    const { db } = this;
    return db.transaction(() => {
      const { count } = db
        .prepare("SELECT COUNT(*) AS count FROM realtime_sessions WHERE user_id = ?")
        .get(userId) as { count: number };
      const excess = count + 1 - this.limits.maxSessionsPerUser;
      if (excess > 0) {
        db.prepare(
          `DELETE FROM realtime_sessions WHERE id IN (
             SELECT id FROM realtime_sessions WHERE user_id = ? AND disconnected_at IS NOT NULL
             ORDER BY disconnected_at LIMIT ?)`,
        ).run(userId, excess);
      }
      const id = newId(now);
      db.prepare(
        "INSERT INTO realtime_sessions (id, user_id, auth_session_id, created_at) VALUES (?, ?, ?, ?)",
      ).run(id, userId, authSessionId, now);
      return this.find(id)!;
    })();
  }

  attach(id: string): void {
    this.db.prepare("UPDATE realtime_sessions SET disconnected_at = NULL WHERE id = ?").run(id);
  }

  detach(id: string, now: number): void {
    this.db.prepare("UPDATE realtime_sessions SET disconnected_at = ? WHERE id = ?").run(now, id);
  }

  remove(id: string): void {
    this.db.prepare("DELETE FROM realtime_sessions WHERE id = ?").run(id);
  }

  /** Sessions that still collect events: live, or away for less than the age limit. */
  collecting(userId: string, now: number): string[] {
    const rows = this.db
      .prepare(
        `SELECT id FROM realtime_sessions
         WHERE user_id = ? AND (disconnected_at IS NULL OR disconnected_at > ?)`,
      )
      .all(userId, now - this.limits.bufferAgeMs) as { id: string }[];
    return rows.map((row) => row.id);
  }

  /** The next number of a session, for a direct answer that is not kept. */
  nextSeq(id: string): number {
    const row = this.db
      .prepare("UPDATE realtime_sessions SET last_seq = last_seq + 1 WHERE id = ? RETURNING last_seq")
      .get(id) as { last_seq: number } | undefined;
    return row?.last_seq ?? 0;
  }

  /**
   * Keeps one published event in each of the given sessions, trimming each buffer to its size;
   * answers the number it got in each session.
   */
  record(sessionIds: Iterable<string>, event: string, payload: Record<string, unknown>, now: number): Map<string, number> {
    const { db } = this;
    const json = JSON.stringify(payload);
    const eventId = newId(now);
    const bump = db.prepare("UPDATE realtime_sessions SET last_seq = last_seq + 1 WHERE id = ? RETURNING last_seq");
    const insert = db.prepare(
      "INSERT INTO realtime_events (session_id, seq, event_id, event, payload, created_at) VALUES (?, ?, ?, ?, ?, ?)",
    );
    const trim = db.prepare("DELETE FROM realtime_events WHERE session_id = ? AND seq <= ?");
    const markTrimmed = db.prepare(
      "UPDATE realtime_sessions SET trimmed_through = ? WHERE id = ? AND trimmed_through < ?",
    );
    const seqs = new Map<string, number>();
    db.transaction(() => {
      for (const id of sessionIds) {
        const row = bump.get(id) as { last_seq: number } | undefined;
        if (!row) continue;
        const seq = row.last_seq;
        insert.run(id, seq, eventId, event, json, now);
        const oldestKept = seq - this.limits.bufferSize;
        if (oldestKept > 0) {
          trim.run(id, oldestKept);
          markTrimmed.run(oldestKept, id, oldestKept);
        }
        seqs.set(id, seq);
      }
    })();
    return seqs;
  }

  /**
   * The kept events of a session after `afterSeq`, in order, unless some of them were already
   * dropped (or `afterSeq` is beyond anything handed out), in which case only a full sync helps.
   * Events whose publication is in `exclude` (already received on the resuming socket) are left out.
   */
  replay(id: string, afterSeq: number, now: number, excludeFrom?: string): ReplayOutcome {
    this.trimByAge(now, id);
    const session = this.find(id);
    if (!session || afterSeq < session.trimmed_through || afterSeq > session.last_seq) return { covered: false };
    // Away for longer than the age limit: it stopped collecting, so events may be missing.
    if (session.disconnected_at !== null && session.disconnected_at <= now - this.limits.bufferAgeMs) {
      return { covered: false };
    }
    const rows = this.db
      .prepare(
        `SELECT seq, event_id, event, payload FROM realtime_events
         WHERE session_id = ? AND seq > ?
           AND event_id NOT IN (SELECT event_id FROM realtime_events WHERE session_id = ?)
         ORDER BY seq`,
      )
      .all(id, afterSeq, excludeFrom ?? "") as { seq: number; event_id: string; event: string; payload: string }[];
    return {
      covered: true,
      events: rows.map((row) => ({
        seq: row.seq,
        eventId: row.event_id,
        event: row.event,
        payload: JSON.parse(row.payload) as Record<string, unknown>,
      })),
    };
  }

  /** Drops events past the age limit (of one session, or all) and remembers how far each went. */
  trimByAge(now: number, sessionId?: string): void {
    const cutoff = now - this.limits.bufferAgeMs;
    const scope = sessionId === undefined ? "" : "AND session_id = ?";
    const params = sessionId === undefined ? [cutoff] : [cutoff, sessionId];
    this.db.transaction(() => {
      const dropped = this.db
        .prepare(
          `SELECT session_id, MAX(seq) AS through FROM realtime_events
           WHERE created_at <= ? ${scope} GROUP BY session_id`,
        )
        .all(...params) as { session_id: string; through: number }[];
      if (dropped.length === 0) return;
      const mark = this.db.prepare(
        "UPDATE realtime_sessions SET trimmed_through = ? WHERE id = ? AND trimmed_through < ?",
      );
      for (const { session_id, through } of dropped) mark.run(through, session_id, through);
      this.db.prepare(`DELETE FROM realtime_events WHERE created_at <= ? ${scope}`).run(...params);
    })();
  }

  /** Periodic upkeep: old events go, and sessions away for longer than the age limit end. */
  sweep(now: number): void {
    this.trimByAge(now);
    this.db
      .prepare("DELETE FROM realtime_sessions WHERE disconnected_at IS NOT NULL AND disconnected_at <= ?")
      .run(now - this.limits.bufferAgeMs);
  }

  sessionsOf(userId: string): string[] {
    const rows = this.db.prepare("SELECT id FROM realtime_sessions WHERE user_id = ?").all(userId) as { id: string }[];
    return rows.map((row) => row.id);
  }

  /** Sessions opened through sign-in sessions that have been revoked since. */
  endedSessions(userId: string): string[] {
    const rows = this.db
      .prepare(
        `SELECT r.id FROM realtime_sessions r JOIN sessions s ON s.id = r.auth_session_id
         WHERE r.user_id = ? AND s.revoked_at IS NOT NULL`,
      )
      .all(userId) as { id: string }[];
    return rows.map((row) => row.id);
  }
}
