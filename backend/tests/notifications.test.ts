import { describe, expect, it, vi } from "vitest";
import { newId } from "../src/db/ids.js";
import { effectiveLevel, type Level } from "../src/domain/notifications.js";
import { presenceOf } from "../src/domain/presence.js";
import { buildSessionReady } from "../src/realtime/session-ready.js";
import { town, type Someone } from "./people-fixtures.js";

describe("notification inbox", () => {
  it("files mentions, replies and @everyone, counts them until seen, and pages by cursor", async () => {
    const { call, people, connect, server } = await town();
    const [owner, a, b] = await people(3);
    const { serverId, channelId } = await server(owner, a, b);
    const aSocket = await connect(a);
    const send = (who: Someone, body: Record<string, unknown>) => call("POST", "/send_message", who.token, { channelId, serverId, ...body });
    const inbox = (who: Someone, query = "") => call("GET", `/api/notifications${query}`, who.token);
    const count = async (who: Someone) => (await call("GET", "/api/notifications/unread-count", who.token)).body.count;

    const mention = (await send(b, { content: `hey <@${a.id}>` })).body;
    expect((await aSocket.next("NOTIFICATION_CREATE")).payload).toMatchObject({
      inbox: true,
      type: "message_mention",
      senderId: b.id,
      senderName: b.name,
      serverName: "Hall",
      channelName: "general",
      messageId: mention.id,
      isRead: false,
    });
    expect(await count(a)).toBe(1);
    await send(b, { content: "an answer", replyToId: (await send(a, { content: "question" })).body.id });
    await send(owner, { content: "@everyone meeting" });
    expect((await inbox(a)).body.notifications.map((n: { type: string }) => n.type)).toEqual(["message_everyone", "message_reply", "message_mention"]);
    // b never mentioned themselves, and the sender of @everyone gets nothing.
    expect((await inbox(b)).body.notifications.map((n: { type: string }) => n.type)).toEqual(["message_everyone"]);
    expect((await inbox(owner)).body.notifications).toEqual([]);

    // Suppressing @everyone keeps it out of the inbox.
    await call("PUT", "/api/notifications/preferences", b.token, { suppressEveryone: true });
    await send(owner, { content: "@everyone again" });
    expect((await inbox(b)).body.notifications).toHaveLength(1);

    // Seen resets the badge; read and remove work on one's own entries only.
    expect((await call("PUT", "/api/notifications/seen", a.token)).status).toBe(200);
    expect(await count(a)).toBe(0);
    const [newest] = (await inbox(a)).body.notifications;
    expect((await call("PUT", `/api/notifications/${newest.id}/read`, b.token)).status).toBe(404);
    expect((await call("DELETE", `/api/notifications/${newest.id}`, b.token)).status).toBe(404);
    expect((await call("PUT", `/api/notifications/${newest.id}/read`, a.token)).status).toBe(200);
    await call("PUT", "/api/notifications/read-all", a.token);
    expect((await inbox(a)).body.notifications.every((n: { isRead: boolean }) => n.isRead)).toBe(true);
    expect((await call("DELETE", `/api/notifications/${newest.id}`, a.token)).status).toBe(200);

    // Deleting the message takes its entry along; paging walks every entry once.
    await call("POST", "/delete_message", b.token, { message_id: mention.id });
    const left = (await inbox(a)).body.notifications;
    expect(left.map((n: { type: string }) => n.type)).toEqual(["message_everyone", "message_reply"]);
    for (let i = 0; i < 24; i++) await send(b, { content: `ping ${i} <@${a.id}>` });
    const seen: string[] = [];
    let query = "?limit=20";
    for (let more = true; more; ) {
      const page = (await inbox(a, query)).body;
      seen.push(...page.notifications.map((n: { id: string }) => n.id));
      more = page.hasMore;
      query = `?limit=20&before=${encodeURIComponent(page.nextCursor)}`;
    }
    expect(seen).toHaveLength(26);
    expect(new Set(seen).size).toBe(26);
    expect((await inbox(a, "?before=garbage")).status).toBe(400);

    // Entries older than seven days leave the inbox.
    const clock = vi.spyOn(Date, "now").mockReturnValue(Date.now() + 8 * 24 * 3600 * 1000);
    try {
      expect((await inbox(a)).body.notifications).toEqual([]);
    } finally {
      clock.mockRestore();
    }
  });
});

describe("notification levels and mutes", () => {
  it("works out the effective level from mutes, the channel, the server, its defaults and its size", async () => {
    const { backend, people, server } = await town();
    const [owner, member] = await people(2);
    const { serverId, channelId } = await server(owner, member);
    const { db } = backend;
    const now = Date.now();
    const setting = (table: string, column: string, id: string, level: string | null, muted: number | null) =>
      db.prepare(`INSERT OR REPLACE INTO ${table} (user_id, ${column}, level, muted_until) VALUES (?, ?, ?, ?)`).run(member.id, id, level, muted);
    const grow = (to: number) => {
      const insertUser = db.prepare(
        "INSERT INTO users (id, email, username, display_name, password_hash, created_at, updated_at) VALUES (?, ?, ?, 'x', '!', 0, 0)",
      );
      const insertMember = db.prepare("INSERT INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, 0)");
      for (let n = 2; n < to; n++) {
        const id = newId();
        insertUser.run(id, `${id}@example.test`, `u${id}`);
        insertMember.run(serverId, id);
      }
    };
    const cases: [string, () => void, Level][] = [
      ["nothing set, small server", () => {}, "all"],
      ["server default mentions", () => db.prepare("INSERT INTO server_notification_defaults (server_id, default_level, updated_at) VALUES (?, 'mentions', 0)").run(serverId), "mentions"],
      ["own server level wins over the default", () => setting("server_notification_settings", "server_id", serverId, "all", null), "all"],
      ["channel level wins over the server's", () => setting("channel_notification_settings", "channel_id", channelId, "nothing", null), "nothing"],
      ["channel inherits again", () => setting("channel_notification_settings", "channel_id", channelId, null, null), "all"],
      ["a server mute that ended changes nothing", () => setting("server_notification_settings", "server_id", serverId, "all", now - 1), "all"],
      ["a running channel mute silences", () => setting("channel_notification_settings", "channel_id", channelId, "all", now + 60_000), "nothing"],
      ["unmuted, no own levels, default all in a large server", () => {
        setting("channel_notification_settings", "channel_id", channelId, null, null);
        setting("server_notification_settings", "server_id", serverId, null, null);
        db.prepare("UPDATE server_notification_defaults SET default_level = 'all' WHERE server_id = ?").run(serverId);
        grow(251);
      }, "mentions"],
      ["no default in a large server", () => db.prepare("DELETE FROM server_notification_defaults").run(), "mentions"],
      ["global mute", () => db.prepare("INSERT INTO notification_preferences (user_id, global_muted, updated_at) VALUES (?, 1, 0)").run(member.id), "nothing"],
    ];
    for (const [name, arrange, expected] of cases) {
      arrange();
      expect([name, effectiveLevel(db, member.id, channelId, serverId, now)]).toEqual([name, expected]);
    }
  });

  it("mutes until the back end's mutedUntil, and pops up notifications as the level says", async () => {
    const { backend, call, people, connect, server } = await town();
    const [owner, member] = await people(2);
    const { serverId, channelId } = await server(owner, member);
    const socket = await connect(member);
    const send = (content: string) => call("POST", "/send_message", owner.token, { channelId, serverId, content });
    const pushesAfter = async (content: string) => {
      const from = socket.received.length;
      await send(content);
      await socket.next("MESSAGE_CREATE", from);
      // Events of one socket arrive in order: once this answer is back, every pop-up sent before it is too.
      await socket.ask("MEMBER_LIST_UNSUBSCRIBE", { jwt: member.token, serverId });
      return socket.received.slice(from).filter((r) => r.event === "PUSH_NOTIFICATION").map((r) => r.payload.type);
    };

    expect(await pushesAfter("plain")).toEqual(["message"]);
    const muted = await call("PUT", `/api/notifications/channel/${channelId}/mute`, member.token, { duration: "1h" });
    const until = Date.parse(muted.body.mutedUntil);
    expect(until - Date.now()).toBeGreaterThan(3500_000);
    expect(until - Date.now()).toBeLessThanOrEqual(3600_000);
    expect(buildSessionReady(backend.ctx, member.id).user_notification_prefs.channelMutes).toEqual({ [channelId]: muted.body.mutedUntil });
    expect(await pushesAfter(`even <@${member.id}>`)).toEqual([]);

    // Two hours later the mute has run out everywhere it is read.
    const clock = vi.spyOn(Date, "now").mockReturnValue(Date.now() + 2 * 3600_000);
    try {
      expect(buildSessionReady(backend.ctx, member.id).user_notification_prefs.channelMutes).toEqual({});
      expect(effectiveLevel(backend.db, member.id, channelId, serverId, Date.now())).toBe("all");
    } finally {
      clock.mockRestore();
    }
    expect((await call("PUT", `/api/notifications/channel/${channelId}/mute`, member.token, { duration: "unmute" })).body.mutedUntil).toBeNull();

    // "mentions" pops up only what concerns the member; busy members get nothing.
    expect((await call("PUT", `/api/notifications/server/${serverId}`, member.token, { level: "mentions" })).status).toBe(200);
    expect(await pushesAfter("plain again")).toEqual([]);
    expect(await pushesAfter(`you <@${member.id}>`)).toEqual(["mention"]);
    presenceOf(backend.ctx).choose(member.id, { statusType: "dnd" });
    expect(await pushesAfter(`you again <@${member.id}>`)).toEqual([]);
    expect(buildSessionReady(backend.ctx, member.id).user_notification_prefs.servers).toEqual({ [serverId]: "mentions" });

    const refusals: [string, string, unknown, number][] = [
      ["PUT", `/api/notifications/channel/${channelId}/mute`, { duration: "forever-ish" }, 400],
      ["PUT", `/api/notifications/server/${serverId}`, { level: "loud" }, 400],
      ["PUT", "/api/notifications/preferences", { dmPrivacy: "nobody" }, 400],
      ["PUT", "/api/notifications/preferences", { isAdmin: true }, 400],
      ["PUT", `/api/admin/notifications/server/${serverId}/defaults`, { defaultLevel: "nothing" }, 403],
    ];
    for (const [method, path, body, status] of refusals) expect([path, (await call(method, path, member.token, body)).status]).toEqual([path, status]);
    const outsider = (await people(1))[0]!;
    expect((await call("PUT", `/api/notifications/server/${serverId}/mute`, outsider.token, { duration: "1h" })).status).toBe(404);

    expect((await call("PUT", `/api/admin/notifications/server/${serverId}/defaults`, owner.token, { defaultLevel: "mentions", suppressEveryone: true })).body).toMatchObject({
      defaultLevel: "mentions",
      suppressEveryone: true,
      suppressRoles: false,
    });
    expect(buildSessionReady(backend.ctx, member.id).servers[serverId]!.notification_defaults).toMatchObject({ defaultLevel: "mentions" });
  });
  it("pops up replies and broadcasts under \"mentions\", never for the sender, and DMs only unblocked and unsilenced", async () => {
    const { call, people, connect, server, befriend, dm } = await town();
    const [owner, member] = await people(2);
    const { serverId, channelId } = await server(owner, member);
    const [memberSocket, ownerSocket] = [await connect(member), await connect(owner)];
    const pushed = async (socket: typeof memberSocket, who: { token: string }, act: () => Promise<unknown>) => {
      const from = socket.received.length;
      await act();
      await socket.ask("MEMBER_LIST_UNSUBSCRIBE", { jwt: who.token, serverId });
      return socket.received.slice(from).filter((r) => r.event === "PUSH_NOTIFICATION").map((r) => r.payload);
    };
    const send = (body: Record<string, unknown>) => call("POST", "/send_message", owner.token, { channelId, serverId, ...body });
    const mine = (await call("POST", "/send_message", member.token, { channelId, serverId, content: "my question" })).body.id as string;
    await call("PUT", `/api/notifications/server/${serverId}`, member.token, { level: "mentions" });

    const types = async (body: Record<string, unknown>) => (await pushed(memberSocket, member, () => send(body))).map((p) => p.type);
    expect(await types({ content: "an answer", replyToId: mine })).toEqual(["mention"]);
    expect(await types({ content: "@everyone meeting" })).toEqual(["mention"]);
    expect(await types({ content: "@here now" })).toEqual(["mention"]);
    expect(await types({ content: "@everyone quiet", suppressNotifications: true })).toEqual([]);
    await call("PUT", "/api/notifications/preferences", member.token, { suppressEveryone: true });
    expect(await types({ content: "@everyone again" })).toEqual([]);
    expect(await types({ content: `still you <@${member.id}>` })).toEqual(["mention"]);
    // The sender never hears of their own message.
    expect(await pushed(ownerSocket, owner, () => send({ content: `<@${owner.id}> me` }))).toEqual([]);

    await befriend(owner, member);
    const dmPushes = async (body: Record<string, unknown> = {}) => pushed(memberSocket, member, () => dm(owner, member, body));
    const [first] = await dmPushes({ content: "psst" });
    expect(first).toMatchObject({ type: "dm_message", body: "psst", data: { senderId: owner.id, channelId: owner.id } });
    const avatar = first!.data.senderAvatar as string | null;
    if (avatar !== null) expect(new URL(avatar).protocol).toMatch(/^https?:$/);
    expect(await dmPushes({ content: "shh", suppressNotifications: true })).toEqual([]);
    expect((await call("POST", "/friends/block", member.token, { userId: owner.id })).body.success).toBe(true);
    expect(await dmPushes({ content: "blocked?" })).toEqual([]);
  });
});
