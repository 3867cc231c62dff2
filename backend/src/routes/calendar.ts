// Calendar family: events of "calendar" channels and the people taking part in them. Everything is
// for members who may view the event's channel; creating needs CREATE_EVENTS there, and changing
// or deleting an event its creator, the owner, an administrator or MANAGE_EVENTS. Events go to the
// members who may view the channel; a participant change also sends the event's new participants
// as "CALENDAR_EVENT_UPDATE".
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import {
  deleteEvent,
  eventRecordOf,
  eventRecords,
  eventsInRange,
  fieldsOf,
  findEvent,
  insertEvent,
  membersAmong,
  participantOf,
  participantPage,
  removeParticipant,
  RSVP_STATUSES,
  updateEvent,
  upsertParticipant,
  type CalendarEventRow,
  type EventFields,
  type RsvpStatus,
} from "../domain/calendar.js";
import { channelViewers } from "../domain/messages.js";
import { userSummary } from "../domain/profiles.js";
import { channelAccess, findChannel, forbidden, isMember, notFound, serverAccess, serverChannels, type ServerAccess } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, queryOf, type Fields } from "./input.js";
import { nonceOf, optionalBoolean, optionalId, optionalInteger, requiredId } from "./server-input.js";

const TITLE_MAX = 200;
const DESCRIPTION_MAX = 2000;
const LOCATION_MAX = 200;
const TYPE_MAX = 50;
const JSON_FIELD_MAX = 2000;
const MAX_INVITED = 200;
const MAX_PARTICIPANTS_LIMIT = 100_000;
const LIST_LIMIT = 2000;
const PAGE_SIZE = 20;
const DEFAULT_COLOR = "#4F46E5";

/** The colours the event editor offers, and any hex colour. */
const ROLE_COLORS = ["staff", "og", "l10", "owner", "l5", "vet", "admin"].map((name) => `var(--role-${name})`);
const HEX_COLOR = /^#(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

type EventParams = { Params: { eventId: string } };

const eventNotFound = () => notFound("EVENT_NOT_FOUND", "Event not found.");

/** A time as ISO text (or milliseconds), in the range a date can hold. */
function timeOf(fields: Fields, name: string): number | undefined {
  const value = fields[name];
  if (value === undefined || value === null) return undefined;
  const ms = typeof value === "string" && value.length <= 64 ? Date.parse(value) : typeof value === "number" ? value : NaN;
  if (!Number.isSafeInteger(ms) || Math.abs(ms) > 8.64e15) throw badRequest(`"${name}" must be a date and time.`);
  return ms;
}

function colorOf(fields: Fields): string | undefined {
  const value = optionalText(fields, "color", 64)?.trim();
  if (value === undefined) return undefined;
  if (!ROLE_COLORS.includes(value) && !HEX_COLOR.test(value)) {
    throw badRequest('"color" must be one of the role colours, such as var(--role-staff), or a hex colour such as #4F46E5.');
  }
  return value;
}

/** A JSON value kept as the client sent it (recurrence, reminders), bounded in size. */
function jsonOf(fields: Fields, name: string, accept: (value: unknown) => boolean): string | null | undefined {
  const value = fields[name];
  if (value === undefined) return undefined;
  if (value === null) return null;
  const text = accept(value) ? JSON.stringify(value) : undefined;
  if (text === undefined || text.length > JSON_FIELD_MAX) throw badRequest(`"${name}" is not a value this field takes.`);
  return text;
}

const isPlainObject = (value: unknown) => typeof value === "object" && value !== null && !Array.isArray(value);

/** Invited user ids: plain ids or objects carrying `userId`. */
function invitedOf(fields: Fields): string[] {
  const value = fields.participants ?? fields.attendees;
  if (value === undefined || value === null) return [];
  const refuse = () => badRequest(`"participants" must be a list of at most ${MAX_INVITED} user ids.`);
  if (!Array.isArray(value) || value.length > MAX_INVITED) throw refuse();
  const ids = value.map((item: unknown) => (isPlainObject(item) ? (item as Fields).userId : item));
  if (ids.some((id) => typeof id !== "string" || id.trim() === "" || id.length > 64)) throw refuse();
  return [...new Set((ids as string[]).map((id) => id.trim()))];
}

/** The event fields a body sets over `base` (everything for a new event), checked together. */
function eventFieldsOf(body: Fields, base: EventFields | null): EventFields {
  const titleText = optionalText(body, "title", TITLE_MAX + 64);
  const title = titleText?.trim();
  if (title !== undefined && (title === "" || title.length > TITLE_MAX)) {
    throw badRequest(`"title" must be 1 to ${TITLE_MAX} characters.`);
  }
  if (title === undefined && !base) throw badRequest('"title" is required.');
  const description = optionalText(body, "description", DESCRIPTION_MAX);
  const location = optionalText(body, "location", LOCATION_MAX);
  const type = optionalText(body, "type", TYPE_MAX);
  const startTime = timeOf(body, "startTime");
  const endTime = timeOf(body, "endTime");
  if (!base && startTime === undefined) throw badRequest('"startTime" is required.');
  const fields: EventFields = {
    title: title ?? base!.title,
    description: description ?? base?.description ?? "",
    location: location ?? base?.location ?? "",
    color: colorOf(body) ?? base?.color ?? DEFAULT_COLOR,
    type: type === undefined ? (base?.type ?? null) : type.trim() || null,
    startTime: startTime ?? base!.startTime,
    endTime: endTime ?? base?.endTime ?? startTime!,
    allDay: optionalBoolean(body, "allDay") ?? base?.allDay ?? false,
    isRecurring: optionalBoolean(body, "isRecurring") ?? base?.isRecurring ?? false,
    recurrencePattern: base?.recurrencePattern ?? null,
    reminders: base?.reminders ?? "[]",
    maxParticipants: base?.maxParticipants ?? null,
  };
  const pattern = jsonOf(body, "recurrencePattern", (v) => typeof v === "string" || isPlainObject(v));
  if (pattern !== undefined) fields.recurrencePattern = pattern;
  if (!fields.isRecurring) fields.recurrencePattern = null;
  const reminders = jsonOf(body, "reminders", Array.isArray);
  if (reminders !== undefined) fields.reminders = reminders ?? "[]";
  if (body.maxParticipants === null) fields.maxParticipants = null;
  else {
    const max = optionalInteger(body, "maxParticipants", 1, MAX_PARTICIPANTS_LIMIT);
    if (max !== undefined) fields.maxParticipants = max;
  }
  if (fields.endTime < fields.startTime) throw badRequest('"endTime" cannot be before "startTime".');
  return fields;
}

function statusOf(fields: Fields): RsvpStatus {
  const value = fields.status;
  if (typeof value !== "string" || !RSVP_STATUSES.includes(value as RsvpStatus)) {
    throw badRequest("Invalid RSVP status. Must be: accepted, declined, or pending");
  }
  return value as RsvpStatus;
}

export function calendarRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);
  // Adding and removing participants name the member acted on in "userId".
  const authForTarget = requireAuth(ctx, { bodyUserIdIsTarget: true });
  const now = () => Date.now();

  /**
   * An event the user may see, with their access to its server. Events of channels they may not
   * view, and of servers they are not in, are not found (or, with `denied`, refused).
   */
  const visibleEvent = (eventId: string, userId: string, denied?: () => HttpError) => {
    const row = findEvent(db, eventId);
    if (!row) throw eventNotFound();
    try {
      const { access } = channelAccess(db, row.channel_id, userId);
      return { row, access };
    } catch (error) {
      throw denied ? denied() : error instanceof HttpError ? eventNotFound() : error;
    }
  };

  const mayEdit = (access: ServerAccess, row: CalendarEventRow) =>
    row.creator_id === access.userId || access.privileged || access.can("MANAGE_EVENTS", row.channel_id);

  const editable = (eventId: string, userId: string) => {
    const found = visibleEvent(eventId, userId);
    if (!mayEdit(found.access, found.row)) throw forbidden("Only the event's creator or a member with MANAGE_EVENTS may change it.");
    return found;
  };

  const tell = (access: ServerAccess, row: Pick<CalendarEventRow, "channel_id">, event: string, payload: Record<string, unknown>) =>
    ctx.events.publish(channelViewers(access.data, row.channel_id), event, payload);

  /** A participant event, then the event's new participants as an update. */
  const tellParticipants = (access: ServerAccess, row: CalendarEventRow, event: string, payload: Record<string, unknown>) => {
    tell(access, row, event, { eventId: row.id, channelId: row.channel_id, serverId: row.server_id, ...payload });
    const record = eventRecordOf(db, row.id);
    if (record) tell(access, row, "CALENDAR_EVENT_UPDATE", record);
    return record;
  };

  const refuseFull = (row: CalendarEventRow) => {
    const record = eventRecordOf(db, row.id)!;
    if (row.max_participants !== null && record.participantCount >= row.max_participants) {
      throw new HttpError(409, "EVENT_FULL", "This event has reached its maximum number of participants.");
    }
  };

  app.get("/calendar/list", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const query = queryOf(request);
    const channelId = optionalId(query, "channelId");
    const access = serverAccess(db, requiredId(query, "serverId"), userId);
    const start = timeOf(query, "startDate") ?? null;
    const end = timeOf(query, "endDate") ?? null;
    let channels: string[];
    if (channelId) {
      const channel = findChannel(db, channelId);
      if (!channel || channel.server_id !== access.server.id || !access.can("VIEW_CHANNELS", channel.id)) {
        throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
      }
      channels = [channel.id];
    } else {
      channels = viewable(access);
    }
    const documents = eventRecords(db, eventsInRange(db, access.server.id, channels, start, end, LIST_LIMIT));
    return { success: true, documents, total: documents.length };
  });

  /** The server's calendar channels the user may view. */
  const viewable = (access: ServerAccess) =>
    serverChannels(db, access.server.id)
      .filter((channel) => channel.type === "calendar" && access.can("VIEW_CHANNELS", channel.id))
      .map((channel) => channel.id);

  app.post("/calendar/create", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { channel, access } = channelAccess(db, requiredId(body, "channelId"), userId);
    const serverId = optionalId(body, "serverId");
    if (serverId && serverId !== channel.server_id) throw badRequest('"serverId" is not the server of this channel.');
    if (channel.type !== "calendar") throw badRequest("Events can only be created in calendar channels.", "NOT_A_CALENDAR_CHANNEL");
    if (!access.can("CREATE_EVENTS", channel.id)) throw forbidden("You don't have permission to create events in this channel.");
    const fields = eventFieldsOf(body, null);
    const nonce = nonceOf(body);
    // The creator is whoever is signed in; invitations reach only members of the server.
    const invited = membersAmong(db, channel.server_id, invitedOf(body)).filter((id) => id !== userId);
    if (fields.maxParticipants !== null && invited.length + 1 > fields.maxParticipants) {
      throw badRequest('"participants" lists more people than "maxParticipants" allows.');
    }
    const id = db
      .transaction(() => insertEvent(db, { ...fields, serverId: channel.server_id, channelId: channel.id, creatorId: userId, invited }, now()))
      .immediate();
    const event = eventRecordOf(db, id)!;
    tell(access, { channel_id: channel.id }, "CALENDAR_EVENT_CREATE", {
      ...event,
      ...(nonce === undefined ? {} : { nonce }),
    });
    return { success: true, event };
  });

  app.post("/calendar/update", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { row, access } = editable(requiredId(body, "eventId", "id"), userId);
    const fields = eventFieldsOf(body, fieldsOf(row));
    const nonce = nonceOf(body);
    db.transaction(() => updateEvent(db, row.id, fields, now())).immediate();
    const event = eventRecordOf(db, row.id)!;
    tell(access, row, "CALENDAR_EVENT_UPDATE", { ...event, ...(nonce === undefined ? {} : { nonce }) });
    return { success: true, event };
  });

  app.post("/calendar/delete", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { row, access } = editable(requiredId(body, "eventId", "id"), userId);
    const nonce = nonceOf(body);
    deleteEvent(db, row.id);
    tell(access, row, "CALENDAR_EVENT_DELETE", {
      id: row.id,
      eventId: row.id,
      channelId: row.channel_id,
      serverId: row.server_id,
      ...(nonce === undefined ? {} : { nonce }),
    });
    return { success: true, eventId: row.id };
  });

  app.get<EventParams>("/calendar/:eventId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { row } = visibleEvent(request.params.eventId, userId, () =>
      forbidden("You don't have permission to view this event. You must be a member of the server with view access.", "FORBIDDEN"),
    );
    const event = eventRecordOf(db, row.id)!;
    const mine = event.participants.find((p) => p.userId === userId);
    const summary = userSummary(db, row.creator_id);
    const creator = { id: row.creator_id, name: event.createdByName, username: summary.username, avatar: summary.avatarUrl };
    return {
      success: true,
      event: {
        ...event,
        isParticipant: mine !== undefined,
        myStatus: mine?.status ?? null,
        myRole: mine?.role ?? null,
        creator,
      },
    };
  });

  app.post<EventParams>("/calendar/:eventId/join", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { row, access } = visibleEvent(request.params.eventId, userId);
    const mine = participantOf(db, row.id, userId);
    if (mine?.status === "accepted") return { success: true, event: eventRecordOf(db, row.id) };
    db.transaction(() => {
      if (!mine) refuseFull(row);
      upsertParticipant(db, row.id, userId, "accepted", now());
    }).immediate();
    const event = tellParticipants(access, row, "CALENDAR_PARTICIPANT_JOIN", { userId, role: mine?.role ?? "participant", status: "accepted" });
    return { success: true, event };
  });

  app.post<EventParams>("/calendar/:eventId/leave", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { row, access } = visibleEvent(request.params.eventId, userId);
    const mine = participantOf(db, row.id, userId);
    if (!mine) throw new HttpError(400, "NOT_PARTICIPANT", "You are not taking part in this event.");
    if (mine.role === "creator") throw new HttpError(400, "CREATOR_CANNOT_LEAVE", "The event creator can't leave their own event.");
    removeParticipant(db, row.id, userId);
    const event = tellParticipants(access, row, "CALENDAR_PARTICIPANT_LEAVE", { userId });
    return { success: true, event };
  });

  app.post<EventParams>("/calendar/:eventId/rsvp", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const status = statusOf(bodyOf(request));
    const { row, access } = visibleEvent(request.params.eventId, userId);
    const mine = participantOf(db, row.id, userId);
    if (mine?.status === status) return { success: true, status, event: eventRecordOf(db, row.id) };
    db.transaction(() => {
      if (!mine) refuseFull(row);
      upsertParticipant(db, row.id, userId, status, now());
    }).immediate();
    const event = tellParticipants(access, row, "CALENDAR_RSVP_UPDATE", { userId, status, role: mine?.role ?? "participant" });
    return { success: true, status, event };
  });

  app.get<EventParams>("/calendar/:eventId/participants", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const query = queryOf(request);
    const { row } = visibleEvent(request.params.eventId, userId);
    const page = optionalInteger(query, "page", 1, 100_000) ?? 1;
    const limit = optionalInteger(query, "limit", 1, 100) ?? PAGE_SIZE;
    const search = optionalText(query, "search", 100)?.trim() ?? "";
    const { total, rows } = participantPage(db, row.id, search, (page - 1) * limit, limit);
    return {
      success: true,
      participants: rows.map((p) => ({ userId: p.user_id, role: p.role, status: p.status, name: p.name, username: p.username, avatar: p.avatar })),
      pagination: { page, limit, total, totalPages: Math.ceil(total / limit), hasNext: page * limit < total },
      total,
    };
  });

  app.post<EventParams>("/calendar/:eventId/participants/add", { preHandler: authForTarget }, async (request) => {
    const { userId } = authOf(request);
    const targetId = requiredId(bodyOf(request), "userId");
    const { row, access } = editable(request.params.eventId, userId);
    if (!isMember(db, row.server_id, targetId)) throw badRequest("Only members of the server can take part in its events.", "NOT_A_MEMBER");
    if (participantOf(db, row.id, targetId)) throw new HttpError(409, "ALREADY_PARTICIPANT", "That member already takes part in this event.");
    db.transaction(() => {
      refuseFull(row);
      upsertParticipant(db, row.id, targetId, "pending", now());
    }).immediate();
    const event = tellParticipants(access, row, "CALENDAR_PARTICIPANT_ADD", { userId: targetId, addedBy: userId, role: "participant", status: "pending" });
    return { success: true, event };
  });

  app.post<EventParams>("/calendar/:eventId/participants/remove", { preHandler: authForTarget }, async (request) => {
    const { userId } = authOf(request);
    const targetId = requiredId(bodyOf(request), "userId");
    const { row, access } = editable(request.params.eventId, userId);
    if (targetId === row.creator_id) throw new HttpError(400, "CANNOT_REMOVE_CREATOR", "The event creator can't be removed.");
    if (!removeParticipant(db, row.id, targetId)) throw notFound("PARTICIPANT_NOT_FOUND", "That member doesn't take part in this event.");
    const event = tellParticipants(access, row, "CALENDAR_PARTICIPANT_REMOVE", { userId: targetId, removedBy: userId });
    return { success: true, event };
  });
}
