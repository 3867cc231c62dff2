import { describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { community, sorted, type Person } from "./server-fixtures.js";

const bits = (...names: (keyof typeof PERMISSIONS)[]) => Number(names.reduce((set, name) => set | PERMISSIONS[name], 0n));

const HOUR = 3_600_000;
const T0 = Date.parse("2026-03-10T10:00:00.000Z");
const iso = (ms: number) => new Date(ms).toISOString();

/**
 * A server with a calendar channel; `host` may create events, `mod` holds MANAGE_EVENTS, `plain`
 * holds neither. `extra` more plain members join for the paging cases.
 */
async function calendarServer(extra = 0) {
  const c = await community(3 + extra);
  const [host, mod, plain, ...others] = c.members as [Person, Person, Person, ...Person[]];
  const channel = await c.call("POST", "/create_channel", c.owner.token, { serverId: c.serverId, name: "events", type: "calendar" });
  const channelId: string = channel.body.channel.id;
  const role = async (name: string, permissions: number, person: Person) => {
    const made = (await c.call("POST", `/servers/${c.serverId}/roles`, c.owner.token, { name, permissions })).body.role;
    await c.call("PUT", `/servers/${c.serverId}/members/${person.id}/roles`, c.owner.token, { roles: [made.id] });
  };
  await role("Hosts", bits("VIEW_CHANNELS", "CREATE_EVENTS"), host);
  // MANAGE_EVENTS is held through MANAGE_CHANNELS.
  await role("Event mods", bits("VIEW_CHANNELS", "MANAGE_CHANNELS"), mod);
  const create = (who: Person, fields: Record<string, unknown> = {}) =>
    c.call("POST", "/calendar/create", who.token, {
      serverId: c.serverId,
      channelId,
      title: "Raid night",
      startTime: iso(T0),
      endTime: iso(T0 + HOUR),
      ...fields,
    });
  c.events.clear();
  return { ...c, channelId, host, mod, plain, others, create };
}

describe("calendar events", () => {
  it("are created by holders of CREATE_EVENTS as themselves, listed by range and read back", async () => {
    const { call, events, owner, host, mod, plain, outsider, serverId, channelId, create } = await calendarServer();
    const made = await create(host, {
      nonce: "n-1",
      description: "Bring snacks",
      location: "Hall",
      color: "var(--role-vet)",
      creatorId: owner.id,
      createdByName: "Someone else",
      participants: [plain.id, { userId: mod.id }, outsider.id, "no-such-user", host.id],
      maxParticipants: 10,
    });
    expect(made.status).toBe(200);
    const event = made.body.event;
    expect(event).toMatchObject({
      title: "Raid night",
      description: "Bring snacks",
      location: "Hall",
      color: "var(--role-vet)",
      startTime: iso(T0),
      endTime: iso(T0 + HOUR),
      serverId,
      channelId,
      creatorId: host.id,
      authorId: host.id,
      createdByName: "Test User",
      maxParticipants: 10,
      participantCount: 3,
    });
    // Invitations keep only members of the server; the creator is the host, never invited twice.
    expect(event.participants).toEqual([
      { userId: host.id, role: "creator", status: "accepted" },
      { userId: plain.id, role: "participant", status: "pending" },
      { userId: mod.id, role: "participant", status: "pending" },
    ]);
    expect(events.recipients("CALENDAR_EVENT_CREATE")).toEqual(sorted(owner.id, host.id, mod.id, plain.id));
    expect(events.named("CALENDAR_EVENT_CREATE")[0]!.payload).toEqual({ ...event, nonce: "n-1" });

    await create(host, { title: "Later", startTime: iso(T0 + 48 * HOUR), endTime: iso(T0 + 49 * HOUR) });
    const list = (query: string, who: Person = plain) => call("GET", `/calendar/list?serverId=${serverId}${query}`, who.token);
    const titles = async (query: string) => (await list(query)).body.documents.map((e: { title: string }) => e.title);
    // Overlapping the range counts: an event that started before the range and ends inside it.
    expect(await titles(`&startDate=${iso(T0 + HOUR / 2)}&endDate=${iso(T0 + 24 * HOUR)}`)).toEqual(["Raid night"]);
    expect(await titles(`&channelId=${channelId}&startDate=${iso(T0 - 24 * HOUR)}&endDate=${iso(T0 + 72 * HOUR)}`)).toEqual(["Raid night", "Later"]);
    expect(await titles(`&startDate=${iso(T0 + 72 * HOUR)}`)).toEqual([]);
    expect((await list("", plain)).body.documents[0]).toEqual(event);
    expect((await list("", outsider)).status).toBe(404);

    const got = await call("GET", `/calendar/${event.id}`, plain.token);
    expect(got.body.event).toMatchObject({ id: event.id, isParticipant: true, myStatus: "pending", myRole: "participant", participantCount: 3 });
    expect(got.body.event.creator).toMatchObject({ id: host.id, name: "Test User" });
    expect((await call("GET", `/calendar/${event.id}`, owner.token)).body.event).toMatchObject({ isParticipant: false, myStatus: null, myRole: null });
    const denied = await call("GET", `/calendar/${event.id}`, outsider.token);
    expect(denied.status).toBe(403);
    expect(denied.body.message).toEqual(expect.any(String));
    expect((await call("GET", "/calendar/no-such-event", plain.token)).status).toBe(404);
    // Nothing sent here carries an e-mail address.
    expect(JSON.stringify([made.body, got.body, events.sent])).not.toMatch(/@example\.test/);
  });

  it("are changed and deleted by the creator, the owner and MANAGE_EVENTS, and by nobody else", async () => {
    const { call, events, owner, host, mod, plain, create } = await calendarServer();
    const { id } = (await create(host)).body.event;
    events.clear();
    const update = (who: Person, fields: Record<string, unknown>) => call("POST", "/calendar/update", who.token, { eventId: id, ...fields });

    const refused = await update(plain, { title: "Mine now", creatorId: plain.id });
    expect(refused.status).toBe(403);
    expect((await call("POST", "/calendar/delete", plain.token, { eventId: id })).status).toBe(403);
    expect((await call("POST", "/calendar/create", plain.token, { channelId: (await create(host)).body.event.channelId, title: "x", startTime: iso(T0) })).status).toBe(403);
    events.clear();

    for (const [who, title] of [[host, "By host"], [owner, "By owner"], [mod, "By mod"]] as const) {
      const changed = await update(who, { title, nonce: `u-${title}`, creatorId: plain.id });
      expect(changed.status, title).toBe(200);
      expect(changed.body.event).toMatchObject({ title, creatorId: host.id, startTime: iso(T0), endTime: iso(T0 + HOUR) });
    }
    expect(events.named("CALENDAR_EVENT_UPDATE").filter((s) => s.userId === plain.id).map((s) => s.payload.nonce)).toEqual([
      "u-By host",
      "u-By owner",
      "u-By mod",
    ]);
    // The end is checked against the stored start when only one of them changes.
    expect((await update(host, { endTime: iso(T0 - HOUR) })).status).toBe(400);
    expect((await update(host, { startTime: iso(T0 + 2 * HOUR), endTime: iso(T0 + 3 * HOUR) })).body.event.startTime).toBe(iso(T0 + 2 * HOUR));

    events.clear();
    expect((await call("POST", "/calendar/delete", mod.token, { eventId: id, nonce: "d-1" })).status).toBe(200);
    expect(events.recipients("CALENDAR_EVENT_DELETE")).toEqual(sorted(owner.id, host.id, mod.id, plain.id));
    expect(events.named("CALENDAR_EVENT_DELETE")[0]!.payload).toMatchObject({ id, eventId: id, nonce: "d-1" });
    expect((await call("GET", `/calendar/${id}`, host.token)).status).toBe(404);
  });

  it("refuses bad fields and channels that are not calendars, storing nothing", async () => {
    const { call, host, serverId, generalId, create } = await calendarServer();
    const cases: [string, Record<string, unknown>][] = [
      ["no title", { title: "  " }],
      ["long title", { title: "x".repeat(201) }],
      ["long description", { description: "x".repeat(2001) }],
      ["long location", { location: "x".repeat(201) }],
      ["end before start", { endTime: iso(T0 - 1) }],
      ["no start", { startTime: undefined }],
      ["unreadable start", { startTime: "next tuesday" }],
      ["named colour", { color: "red" }],
      ["other variable", { color: "var(--brand)" }],
      ["five hex digits", { color: "#12345" }],
      ["participants not a list", { participants: "everyone" }],
      ["maximum below one", { maxParticipants: 0 }],
    ];
    for (const [name, fields] of cases) {
      const answer = await create(host, fields);
      expect([name, answer.status, answer.body.message]).toEqual([name, 400, expect.any(String)]);
    }
    const wrongChannel = await call("POST", "/calendar/create", host.token, { serverId, channelId: generalId, title: "x", startTime: iso(T0) });
    expect([wrongChannel.status, wrongChannel.body.error]).toEqual([400, "NOT_A_CALENDAR_CHANNEL"]);
    for (const color of ["#abc", "#4F46E5", "#4f46e5cc", "var(--role-staff)", "var(--role-admin)"]) {
      expect((await create(host, { color })).status, color).toBe(200);
    }
    expect((await call("GET", `/calendar/list?serverId=${serverId}`, host.token)).body.documents).toHaveLength(5);
  });

  it("stay inside the channel: members who may not view it neither read them nor hear of them", async () => {
    const { call, events, owner, host, plain, serverId, channelId, create } = await calendarServer();
    const { id } = (await create(host)).body.event;
    await call("PUT", `/channels/${channelId}/permissions/user/${plain.id}`, owner.token, { allow: 0, deny: bits("VIEW_CHANNELS") });
    events.clear();
    expect((await call("GET", `/calendar/list?serverId=${serverId}`, plain.token)).body.documents).toEqual([]);
    expect((await call("GET", `/calendar/list?serverId=${serverId}&channelId=${channelId}`, plain.token)).status).toBe(404);
    expect((await call("GET", `/calendar/${id}`, plain.token)).status).toBe(403);
    for (const path of ["join", "leave", "rsvp", "participants"]) {
      const answer = await call(path === "participants" ? "GET" : "POST", `/calendar/${id}/${path}`, plain.token, path === "rsvp" ? { status: "accepted" } : undefined);
      expect(answer.status, path).toBe(404);
    }
    await call("POST", "/calendar/update", host.token, { eventId: id, title: "Quiet" });
    await call("POST", `/calendar/${id}/join`, owner.token);
    expect(events.sent.some((s) => s.userId === plain.id)).toBe(false);
  });
});

describe("calendar participants", () => {
  it("join, leave and answer for themselves, within the maximum, and every change is told with the new list", async () => {
    const { call, events, owner, host, mod, plain, others, create } = await calendarServer(1);
    const [fourth] = others as [Person];
    const { id } = (await create(host, { maxParticipants: 3 })).body.event;
    events.clear();
    const post = (who: Person, path: string, body?: unknown) => call("POST", `/calendar/${id}/${path}`, who.token, body);

    const joined = await post(plain, "join");
    expect(joined.body.event).toMatchObject({ participantCount: 2 });
    expect(events.named("CALENDAR_PARTICIPANT_JOIN").find((s) => s.userId === owner.id)!.payload).toMatchObject({ eventId: id, userId: plain.id });
    const update = events.named("CALENDAR_EVENT_UPDATE").find((s) => s.userId === host.id)!.payload;
    expect(update).toMatchObject({ id, participantCount: 2 });
    expect(update.participants).toContainEqual({ userId: plain.id, role: "participant", status: "accepted" });
    expect(update.nonce).toBeUndefined();

    // Joining twice changes nothing; a member not yet taking part joins by answering.
    events.clear();
    expect((await post(plain, "join")).body.event.participantCount).toBe(2);
    expect(events.sent).toEqual([]);
    const answered = await post(mod, "rsvp", { status: "declined" });
    expect(answered.body.event.participants).toContainEqual({ userId: mod.id, role: "participant", status: "declined" });
    expect(events.named("CALENDAR_RSVP_UPDATE")[0]!.payload).toMatchObject({ eventId: id, userId: mod.id, status: "declined" });
    expect((await post(mod, "rsvp", { status: "maybe" })).body.message).toBe("Invalid RSVP status. Must be: accepted, declined, or pending");

    // Full: neither joining nor answering adds a fourth person.
    for (const path of ["join", "rsvp"]) {
      const full = await post(fourth, path, { status: "accepted" });
      expect([path, full.status, full.body.error]).toEqual([path, 409, "EVENT_FULL"]);
    }
    expect((await post(mod, "rsvp", { status: "accepted" })).status).toBe(200);

    events.clear();
    expect((await post(plain, "leave")).body.event.participantCount).toBe(2);
    expect(events.recipients("CALENDAR_PARTICIPANT_LEAVE")).toEqual(sorted(owner.id, host.id, mod.id, plain.id, fourth.id));
    expect((await post(plain, "leave")).status).toBe(400);
    expect((await post(host, "leave")).status).toBe(400);
    expect((await post(fourth, "join")).status).toBe(200);
  });

  it("are added and removed by editors only, never the creator, and only members of the server", async () => {
    const { call, events, owner, host, mod, plain, outsider, serverId, create } = await calendarServer();
    const { id } = (await create(host)).body.event;
    const add = (who: Person, userId: string) => call("POST", `/calendar/${id}/participants/add`, who.token, { userId });
    const remove = (who: Person, userId: string) => call("POST", `/calendar/${id}/participants/remove`, who.token, { userId });

    expect((await add(plain, plain.id)).status).toBe(403);
    expect((await add(mod, outsider.id)).status).toBe(400);
    events.clear();
    const added = await add(mod, plain.id);
    expect(added.body.event.participants).toContainEqual({ userId: plain.id, role: "participant", status: "pending" });
    expect(events.named("CALENDAR_PARTICIPANT_ADD")[0]!.payload).toMatchObject({ eventId: id, userId: plain.id });
    expect(events.recipients("CALENDAR_EVENT_UPDATE")).toContain(plain.id);
    expect((await add(host, plain.id)).status).toBe(409);

    expect((await remove(plain, host.id)).status).toBe(403);
    const creator = await remove(mod, host.id);
    expect([creator.status, creator.body.message]).toEqual([400, "The event creator can't be removed."]);
    events.clear();
    expect((await remove(host, plain.id)).body.event.participantCount).toBe(1);
    expect(events.named("CALENDAR_PARTICIPANT_REMOVE")[0]!.payload).toMatchObject({ eventId: id, userId: plain.id });
    expect((await remove(host, plain.id)).status).toBe(404);

    // Someone who leaves the server no longer counts.
    await add(host, plain.id);
    await call("POST", "/remove_member", owner.token, { server_id: serverId, member_id: plain.id });
    expect((await call("GET", `/calendar/${id}`, host.token)).body.event).toMatchObject({ participantCount: 1, participants: [{ userId: host.id }] });
  });

  it("are read in pages of 20, searched by name and username only, without e-mail addresses", async () => {
    const { call, backend, host, plain, others, create } = await calendarServer(20);
    const { id } = (await create(host)).body.event;
    for (const person of [plain, ...others]) expect((await call("POST", `/calendar/${id}/join`, person.token)).status).toBe(200);
    backend.db.prepare("UPDATE users SET display_name = 'Zed Quill' WHERE id = ?").run(others[4]!.id);
    backend.db.prepare("UPDATE server_members SET nickname = 'quilled' WHERE user_id = ?").run(others[7]!.id);
    const page = (query: string) => call("GET", `/calendar/${id}/participants?${query}`, plain.token);

    const first = await page("page=1&limit=20");
    expect(first.body.participants).toHaveLength(20);
    expect(first.body.participants[0]).toMatchObject({ userId: host.id, role: "creator", status: "accepted" });
    expect(first.body.pagination).toMatchObject({ page: 1, hasNext: true, total: 22 });
    expect(first.body.total).toBe(22);
    const second = await page("page=2");
    expect(second.body.participants).toHaveLength(2);
    expect(second.body.pagination.hasNext).toBe(false);
    expect(new Set([...first.body.participants, ...second.body.participants].map((p: { userId: string }) => p.userId)).size).toBe(22);

    const shown = async (search: string) => (await page(`search=${encodeURIComponent(search)}`)).body.participants.map((p: { userId: string }) => p.userId);
    expect(await shown("quil")).toEqual([others[4]!.id, others[7]!.id]);
    backend.db.prepare("UPDATE users SET username = 'odd_handle_9' WHERE id = ?").run(others[2]!.id);
    expect(await shown("handle_9")).toEqual([others[2]!.id]);
    expect(await shown("example.test")).toEqual([]);
    expect(await shown("%")).toEqual([]);
    expect(JSON.stringify(first.body)).not.toMatch(/@example\.test/);
    expect((await page("page=0")).status).toBe(400);
  });
});
