// Events of calendar channels: rows, the wire record, participants and every statement on them.
// Times are stored as milliseconds and sent as ISO texts. Participants are read only while they
// are still members of the event's server, so someone who left stops counting without a rewrite.
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { isoTime } from "./accounts.js";
import { escapeLike } from "./sqlText.js";

export type ParticipantRole = "creator" | "participant";
export type RsvpStatus = "accepted" | "declined" | "pending";
export const RSVP_STATUSES: readonly RsvpStatus[] = ["accepted", "declined", "pending"];

export interface CalendarEventRow {
  id: string;
  server_id: string;
  channel_id: string;
  creator_id: string;
  title: string;
  description: string;
  location: string;
  color: string;
  type: string | null;
  start_time: number;
  end_time: number;
  all_day: 0 | 1;
  is_recurring: 0 | 1;
  recurrence_pattern: string | null;
  reminders: string;
  max_participants: number | null;
  created_at: number;
  updated_at: number;
}

export interface ParticipantRow {
  user_id: string;
  role: ParticipantRole;
  status: RsvpStatus;
}

/** The fields a create or an update sets (JSON fields already serialised). */
export interface EventFields {
  title: string;
  description: string;
  location: string;
  color: string;
  type: string | null;
  startTime: number;
  endTime: number;
  allDay: boolean;
  isRecurring: boolean;
  recurrencePattern: string | null;
  reminders: string;
  maxParticipants: number | null;
}

const bit = (value: boolean) => (value ? 1 : 0);

export const findEvent = (db: Database, id: string) =>
  db.prepare("SELECT * FROM calendar_events WHERE id = ?").get(id) as CalendarEventRow | undefined;

/** Events overlapping [start, end] (either bound optional) in the given channels of a server. */
export function eventsInRange(
  db: Database,
  serverId: string,
  channelIds: string[],
  start: number | null,
  end: number | null,
  limit: number,
): CalendarEventRow[] {
  if (channelIds.length === 0) return [];
  return db
    .prepare(
      `SELECT * FROM calendar_events
       WHERE server_id = ? AND channel_id IN (SELECT value FROM json_each(?))
         AND (? IS NULL OR end_time >= ?) AND (? IS NULL OR start_time <= ?)
       ORDER BY start_time, id LIMIT ?`,
    )
    .all(serverId, JSON.stringify(channelIds), start, start, end, end, limit) as CalendarEventRow[];
}

/** Participants of several events who are still members of the server, creator first. */
export function participantsOf(db: Database, eventIds: string[]): Map<string, ParticipantRow[]> {
  const result = new Map<string, ParticipantRow[]>(eventIds.map((id) => [id, []]));
  if (eventIds.length === 0) return result;
  const rows = db
    .prepare(
      `SELECT p.event_id, p.user_id, p.role, p.status FROM calendar_participants p
       JOIN calendar_events e ON e.id = p.event_id
       JOIN server_members m ON m.server_id = e.server_id AND m.user_id = p.user_id
       WHERE p.event_id IN (SELECT value FROM json_each(?))
       ORDER BY p.role = 'creator' DESC, p.joined_at, p.rowid`,
    )
    .all(JSON.stringify(eventIds)) as (ParticipantRow & { event_id: string })[];
  for (const { event_id, ...row } of rows) result.get(event_id)?.push(row);
  return result;
}

export function participantOf(db: Database, eventId: string, userId: string): ParticipantRow | undefined {
  return participantsOf(db, [eventId]).get(eventId)!.find((row) => row.user_id === userId);
}

/** Names the list shows for each creator: the server nickname, else the display name. */
function creatorNames(db: Database, rows: CalendarEventRow[]): Map<string, string> {
  if (rows.length === 0) return new Map();
  const pairs = [...new Set(rows.map((row) => `${row.server_id} ${row.creator_id}`))].map((key) => key.split(" "));
  const found = db
    .prepare(
      `SELECT j.value ->> 0 AS server_id, u.id AS user_id, COALESCE(NULLIF(m.nickname, ''), u.display_name) AS name
       FROM json_each(?) j
       JOIN users u ON u.id = j.value ->> 1
       LEFT JOIN server_members m ON m.server_id = j.value ->> 0 AND m.user_id = u.id`,
    )
    .all(JSON.stringify(pairs)) as { server_id: string; user_id: string; name: string }[];
  return new Map(found.map((row) => [`${row.server_id} ${row.user_id}`, row.name]));
}

const parseJson = (text: string | null, fallback: unknown): unknown => {
  if (text === null) return fallback;
  try {
    return JSON.parse(text);
  } catch {
    return fallback;
  }
};

/** The event as every viewer receives it. */
export function eventRecord(row: CalendarEventRow, participants: ParticipantRow[], createdByName: string) {
  return {
    id: row.id,
    title: row.title,
    description: row.description,
    startTime: isoTime(row.start_time),
    endTime: isoTime(row.end_time),
    allDay: row.all_day === 1,
    location: row.location,
    color: row.color,
    type: row.type,
    isRecurring: row.is_recurring === 1,
    recurrencePattern: parseJson(row.recurrence_pattern, null),
    reminders: parseJson(row.reminders, []),
    serverId: row.server_id,
    channelId: row.channel_id,
    creatorId: row.creator_id,
    authorId: row.creator_id,
    createdByName,
    maxParticipants: row.max_participants,
    participants: participants.map((p) => ({ userId: p.user_id, role: p.role, status: p.status })),
    participantCount: participants.length,
    createdAt: isoTime(row.created_at),
    updatedAt: isoTime(row.updated_at),
  };
}

export type EventRecord = ReturnType<typeof eventRecord>;

export function eventRecords(db: Database, rows: CalendarEventRow[]): EventRecord[] {
  const participants = participantsOf(db, rows.map((row) => row.id));
  const names = creatorNames(db, rows);
  return rows.map((row) => eventRecord(row, participants.get(row.id) ?? [], names.get(`${row.server_id} ${row.creator_id}`) ?? "User"));
}

export function eventRecordOf(db: Database, id: string): EventRecord | undefined {
  const row = findEvent(db, id);
  return row ? eventRecords(db, [row])[0] : undefined;
}

/** Of `userIds`, those who are members of the server. */
export function membersAmong(db: Database, serverId: string, userIds: string[]): string[] {
  if (userIds.length === 0) return [];
  const rows = db
    .prepare("SELECT user_id FROM server_members WHERE server_id = ? AND user_id IN (SELECT value FROM json_each(?))")
    .all(serverId, JSON.stringify(userIds)) as { user_id: string }[];
  const members = new Set(rows.map((row) => row.user_id));
  return userIds.filter((id) => members.has(id));
}

/** A new event with its creator taking part ("accepted") and the invited members ("pending"). */
export function insertEvent(
  db: Database,
  input: EventFields & { serverId: string; channelId: string; creatorId: string; invited: string[] },
  now: number,
): string {
  const id = newId(now);
  db.prepare(
    `INSERT INTO calendar_events (id, server_id, channel_id, creator_id, title, description, location, color, type,
       start_time, end_time, all_day, is_recurring, recurrence_pattern, reminders, max_participants, created_at, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(
    id,
    input.serverId,
    input.channelId,
    input.creatorId,
    input.title,
    input.description,
    input.location,
    input.color,
    input.type,
    input.startTime,
    input.endTime,
    bit(input.allDay),
    bit(input.isRecurring),
    input.recurrencePattern,
    input.reminders,
    input.maxParticipants,
    now,
    now,
  );
  const add = db.prepare("INSERT OR IGNORE INTO calendar_participants (event_id, user_id, role, status, joined_at) VALUES (?, ?, ?, ?, ?)");
  add.run(id, input.creatorId, "creator", "accepted", now);
  for (const userId of input.invited) add.run(id, userId, "participant", "pending", now);
  return id;
}

export function updateEvent(db: Database, id: string, fields: EventFields, now: number): void {
  db.prepare(
    `UPDATE calendar_events SET title = ?, description = ?, location = ?, color = ?, type = ?, start_time = ?, end_time = ?,
       all_day = ?, is_recurring = ?, recurrence_pattern = ?, reminders = ?, max_participants = ?, updated_at = ?
     WHERE id = ?`,
  ).run(
    fields.title,
    fields.description,
    fields.location,
    fields.color,
    fields.type,
    fields.startTime,
    fields.endTime,
    bit(fields.allDay),
    bit(fields.isRecurring),
    fields.recurrencePattern,
    fields.reminders,
    fields.maxParticipants,
    now,
    id,
  );
}

/** The stored fields of a row, as an update starts from them. */
export function fieldsOf(row: CalendarEventRow): EventFields {
  return {
    title: row.title,
    description: row.description,
    location: row.location,
    color: row.color,
    type: row.type,
    startTime: row.start_time,
    endTime: row.end_time,
    allDay: row.all_day === 1,
    isRecurring: row.is_recurring === 1,
    recurrencePattern: row.recurrence_pattern,
    reminders: row.reminders,
    maxParticipants: row.max_participants,
  };
}

export function deleteEvent(db: Database, id: string): void {
  db.prepare("DELETE FROM calendar_events WHERE id = ?").run(id);
}

/** Adds the user, or sets the status of a participant already listed; the role never changes. */
export function upsertParticipant(db: Database, eventId: string, userId: string, status: RsvpStatus, now: number): void {
  db.prepare(
    `INSERT INTO calendar_participants (event_id, user_id, role, status, joined_at) VALUES (?, ?, 'participant', ?, ?)
     ON CONFLICT (event_id, user_id) DO UPDATE SET status = excluded.status`,
  ).run(eventId, userId, status, now);
}

export function removeParticipant(db: Database, eventId: string, userId: string): boolean {
  return db.prepare("DELETE FROM calendar_participants WHERE event_id = ? AND user_id = ?").run(eventId, userId).changes > 0;
}

/** One page of an event's participants, optionally only those whose name or username contains `search`. */
export function participantPage(db: Database, eventId: string, search: string, offset: number, limit: number) {
  const pattern = `%${escapeLike(search)}%`;
  const from = `FROM calendar_participants p
       JOIN calendar_events e ON e.id = p.event_id
       JOIN server_members m ON m.server_id = e.server_id AND m.user_id = p.user_id
       JOIN users u ON u.id = p.user_id
       LEFT JOIN user_profiles pr ON pr.user_id = p.user_id
       WHERE p.event_id = ? AND (? = '' OR COALESCE(m.nickname, '') LIKE ? ESCAPE '\\'
         OR u.display_name LIKE ? ESCAPE '\\' OR u.username LIKE ? ESCAPE '\\')`;
  const params = [eventId, search, pattern, pattern, pattern];
  const total = (db.prepare(`SELECT COUNT(*) AS n ${from}`).get(...params) as { n: number }).n;
  const rows = db
    .prepare(
      `SELECT p.user_id, p.role, p.status, COALESCE(NULLIF(m.nickname, ''), u.display_name) AS name, u.username,
         COALESCE(NULLIF(m.server_avatar_url, ''), pr.avatar_url, '') AS avatar
       ${from}
       ORDER BY p.role = 'creator' DESC, p.joined_at, p.rowid LIMIT ? OFFSET ?`,
    )
    .all(...params, limit, offset) as (ParticipantRow & { name: string; username: string; avatar: string })[];
  return { total, rows };
}
