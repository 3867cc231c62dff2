import { describe, expect, it, vi } from "vitest";
import { buildSessionReady } from "../src/realtime/session-ready.js";
import { authenticatedSocket } from "./realtime-helpers.js";
import { community, sorted, type Person } from "./server-fixtures.js";

/** A server with an owner, a moderator (manage and pin messages) and a plain member; `send` posts as someone. */
async function chat() {
  const c = await community(3);
  const [mod, plain, other] = c.members as [Person, Person, Person];
  const role = (await c.call("POST", `/servers/${c.serverId}/roles`, c.owner.token, { name: "Mod", permissions: ["MANAGE_MESSAGES", "PIN_MESSAGES"] })).body.role;
  await c.call("PUT", `/servers/${c.serverId}/members/${mod.id}/roles`, c.owner.token, { roles: [role.id] });
  const send = (who: Person, body: Record<string, unknown>, channelId = c.generalId) =>
    c.call("POST", "/send_message", who.token, { channelId, serverId: c.serverId, content: "hi", ...body });
  const history = (who: Person, query = "", channelId = c.generalId) => c.call("GET", `/api/messages/${channelId}${query}`, who.token);
  c.events.clear();
  return { ...c, mod, plain, other, send, history };
}

describe("messages", () => {
  it("pages a long channel before, after and around a message without gaps or repeats", async () => {
    const { call, owner, generalId, history, send } = await chat();
    const seeded = await call("POST", "/api/dev/seed-messages", owner.token, { channelId: generalId, count: 230, intervalMs: 1000 });
    expect(seeded.body.count).toBe(230);
    // Five sends in the same millisecond still get distinct times, so time cursors stay exact.
    const clock = vi.spyOn(Date, "now").mockReturnValue(Date.now());
    for (const n of [1, 2, 3, 4, 5]) expect((await send(owner, { content: `burst ${n}` })).status).toBe(200);
    clock.mockRestore();

    const first = (await history(owner, "?limit=50&page=1")).body;
    expect(first.messages).toHaveLength(50);
    expect(first.messages.at(-1).content).toMatch(/^burst/);
    expect(first).toMatchObject({ hasMore: true, hasMoreBefore: true, hasMoreAfter: false, after_ts: first.messages.at(-1).createdAt });

    const seen: string[] = first.messages.map((m: { id: string }) => m.id);
    let cursor = first.before_ts;
    for (let more = true; more; ) {
      const page = (await history(owner, `?limit=50&before=${encodeURIComponent(cursor)}`)).body;
      seen.unshift(...page.messages.map((m: { id: string }) => m.id));
      cursor = page.before_ts;
      more = page.hasMore;
    }
    expect(seen).toHaveLength(235);
    expect(new Set(seen).size).toBe(235);

    const forward: string[] = [];
    let after = "2000-01-01T00:00:00.000Z";
    for (let more = true; more; ) {
      const page = (await history(owner, `?limit=7&after=${encodeURIComponent(after)}&sort=asc`)).body;
      forward.push(...page.messages.map((m: { id: string }) => m.id));
      after = page.after_ts;
      more = page.hasMore;
    }
    expect(forward).toEqual(seen);

    const around = (await history(owner, `?limit=50&around=${seen[100]}`)).body;
    expect(around.messages.map((m: { id: string }) => m.id)).toEqual(seen.slice(75, 125));
    expect(around).toMatchObject({ hasMoreBefore: true, hasMoreAfter: true });
    // Near the live end the page fills up with older messages.
    const nearEnd = (await history(owner, `?limit=50&around=${seen[233]}`)).body;
    expect(nearEnd.messages.map((m: { id: string }) => m.id)).toEqual(seen.slice(185));
    expect(nearEnd).toMatchObject({ hasMoreBefore: true, hasMoreAfter: false });

    const single = await call("GET", `/api/messages/${generalId}/${seen[3]}`, owner.token);
    expect(single.body.message).toMatchObject({ id: seen[3], content: "Message 4" });
    for (const query of ["?limit=0", "?limit=101", "?before=yesterday", `?before=${first.before_ts}&around=${seen[0]}`, "?around=404404404404404404"]) {
      expect((await history(owner, query)).status, query).toBe(query.startsWith("?around=4") ? 404 : 400);
    }
  });

  it("takes sender, name and time from the token, member record and clock; a repeated nonce answers the stored message", async () => {
    const { backend, call, events, owner, plain, other, serverId, generalId, send, history } = await chat();
    backend.db.prepare("UPDATE server_members SET nickname = 'Plainy' WHERE server_id = ? AND user_id = ?").run(serverId, plain.id);
    const body = { content: "hello <@" + other.id + ">", nonce: "temp_1_abc", senderId: other.id, senderName: "Mallory", timestamp: "2001-01-01T00:00:00.000Z" };
    const first = await send(plain, body);
    expect(first.status).toBe(200);
    expect(first.body).toMatchObject({ senderId: plain.id, nonce: "temp_1_abc", channelId: generalId, mentions: [{ id: other.id }] });
    expect([first.body.senderName, first.body.author.name]).toEqual(["Plainy", "Test User"]);
    expect(Date.now() - Date.parse(first.body.createdAt)).toBeLessThan(60_000);

    // The answer was lost; the queue sends again, even after slow mode started.
    await call("POST", "/update_channel", owner.token, { serverId, channelId: generalId, slowModeSeconds: 60 });
    const again = await send(plain, body);
    expect(again.body.id).toBe(first.body.id);
    expect((await history(plain)).body.messages).toHaveLength(1);
    expect(events.named("MESSAGE_CREATE")).toHaveLength(4);
    expect(events.named("MESSAGE_CREATE").every((e) => e.payload.nonce === "temp_1_abc")).toBe(true);
    const elsewhere = (await call("POST", "/create_channel", owner.token, { serverId, name: "b" })).body.channel.id;
    expect((await send(plain, body, elsewhere)).status).toBe(409);
  });

  it("refuses sends with the types the client maps, slow mode with its retry time", async () => {
    const { call, owner, mod, plain, outsider, serverId, generalId, send } = await chat();
    await call("POST", "/update_channel", owner.token, { serverId, channelId: generalId, slowModeSeconds: 30 });
    expect((await send(plain, { content: "one" })).status).toBe(200);
    const slowed = await send(plain, { content: "two" });
    expect(slowed.status).toBe(429);
    expect(slowed.body).toMatchObject({ type: "slowmode_active", error: "SLOWMODE_ACTIVE", message: "Slow mode is active. Please wait." });
    expect(slowed.body.retryAfter).toBeGreaterThan(25);
    expect(slowed.body.retryAfter).toBeLessThanOrEqual(30);
    expect(slowed.headers.get("retry-after")).toBe(String(slowed.body.retryAfter));
    expect((await send(owner, { content: "a" })).status).toBe(200);
    expect((await send(owner, { content: "b" })).status).toBe(200);

    await call("POST", "/update_channel", owner.token, { serverId, channelId: generalId, slowModeSeconds: 0, isLocked: true });
    const cases: [Person, Record<string, unknown>, number, string | undefined][] = [
      [plain, { content: "locked" }, 403, "channel_locked"],
      [mod, { content: "moderators still speak" }, 200, undefined],
      [mod, { content: "   " }, 400, "validation_error_empty_message"],
      [mod, { content: "x".repeat(2001) }, 400, "validation_error_too_long"],
      [mod, { content: "😀".repeat(2000) }, 200, undefined],
      [mod, { attachmentIds: ["javascript:alert(1)"] }, 400, undefined],
      [mod, { content: "", attachmentIds: ["https://files.example/a/cat%20pic.png"] }, 200, undefined],
      [outsider, { content: "let me in" }, 403, "user_forbidden_not_member"],
      [mod, { isDirect: true, receiverId: plain.id }, 403, "dm_privacy_blocked"],
    ];
    for (const [who, body, status, type] of cases) {
      const answer = await send(who, body);
      expect([answer.status, answer.body.type], JSON.stringify(body).slice(0, 60)).toEqual([status, type]);
    }
    const attached = (await call("GET", `/api/messages/${generalId}?limit=1`, mod.token)).body.messages[0];
    expect(attached.attachments).toEqual([
      { url: "https://files.example/a/cat%20pic.png", filename: "cat pic.png", size: 0, contentType: "image/png", fileType: "image/png" },
    ]);

    await call("POST", "/update_channel", owner.token, { serverId, channelId: generalId, isLocked: false });
    await call("PUT", `/channels/${generalId}/permissions/user/${plain.id}`, owner.token, { deny: ["SEND_MESSAGES"] });
    expect((await send(plain, { content: "muted" })).body.type).toBe("user_forbidden_no_send_permission");
  });

  it("edits only by the author; deletes by the author or a manager; each change reaches the viewers", async () => {
    const { call, events, owner, mod, plain, other, send, generalId } = await chat();
    const mine = (await send(plain, { content: "draft", attachmentIds: ["https://f.example/1.png", "https://f.example/2.png"] })).body;
    const edit = (who: Person, body: Record<string, unknown>) => call("POST", "/update_message", who.token, { message_id: mine.id, ...body });

    for (const who of [mod, owner, other]) expect((await edit(who, { content: "hijack" })).status).toBe(403);
    const edited = await edit(plain, { content: "final", attachments: ["https://f.example/2.png"] });
    expect(edited.body).toMatchObject({ id: mine.id, content: "final", isEdited: true, createdAt: mine.createdAt });
    expect(edited.body.attachments.map((a: { url: string }) => a.url)).toEqual(["https://f.example/2.png"]);
    expect(events.recipients("MESSAGE_UPDATE")).toEqual(sorted(owner.id, mod.id, plain.id, other.id));
    expect((await edit(plain, { content: " ", attachments: [] })).body.type).toBe("validation_error_empty_message");

    const deleteAs = (who: Person, id: string) => call("POST", "/delete_message", who.token, { message_id: id });
    expect((await deleteAs(other, mine.id)).status).toBe(403);
    expect((await deleteAs(plain, mine.id)).body).toMatchObject({ success: true });
    expect(events.named("MESSAGE_DELETE")[0]!.payload).toMatchObject({ id: mine.id, channelId: generalId });
    const theirs = (await send(other, { content: "spam" })).body;
    expect((await deleteAs(mod, theirs.id)).body.success).toBe(true);
    expect((await deleteAs(mod, theirs.id)).status).toBe(404);

    const batch = await Promise.all([1, 2, 3].map((n) => send(other, { content: `spam ${n}` })));
    const ids = batch.map((a) => a.body.id);
    expect((await call("DELETE", `/api/channels/${generalId}/messages/bulk`, plain.token, { messageIds: ids })).status).toBe(403);
    events.clear();
    const bulk = await call("DELETE", `/api/channels/${generalId}/messages/bulk`, mod.token, { messageIds: [...ids, "404404404404404404"] });
    expect(bulk.body).toMatchObject({ success: true, deleted: 3 });
    expect(events.named("MESSAGE_DELETE_BULK")[0]!.payload.messageIds).toEqual(ids.sort());
    // Those three were unread for everyone but their sender: three decrements each, in one batch.
    expect(events.recipients("UNREAD_COUNT_BATCH")).toEqual(sorted(owner.id, mod.id, plain.id));
    expect(events.named("UNREAD_COUNT_BATCH")[0]!.payload.updates).toHaveLength(3);
  });

  it("reactions toggle, need the right to add, and are cleared by managers", async () => {
    const { call, events, owner, mod, plain, send, generalId } = await chat();
    const message = (await send(owner, { content: "react" })).body;
    const react = (who: Person, reactionType: string) => call("POST", "/message_react", who.token, { messageId: message.id, reactionType, userName: "Forged" });

    expect((await react(plain, "👍🏽")).body).toMatchObject({ success: true, added: true });
    await react(mod, "👍🏽");
    await react(mod, "<:party:123456>");
    expect(events.named("MESSAGE_REACTION_ADD")[0]!.payload).toMatchObject({ messageId: message.id, reactionType: "👍🏽", userId: plain.id, channelId: generalId });
    expect(events.named("MESSAGE_REACTION_ADD")[0]!.payload.userName).not.toBe("Forged");
    expect((await react(plain, "👍🏽")).body.added).toBe(false);
    expect(events.named("MESSAGE_REACTION_REMOVE")).toHaveLength(4);
    for (const bad of ["", "hello", "<script>", "👍".repeat(40)]) expect((await react(plain, bad)).status, bad).toBe(400);

    const batch = await call("POST", "/api/reactions/batch", plain.token, { messageIds: [message.id, "404404404404404404"] });
    expect(Object.keys(batch.body.reactions)).toEqual([message.id]);
    expect(Object.keys(batch.body.reactions[message.id])).toEqual(["👍🏽", "<:party:123456>"]);
    expect(batch.body.reactions[message.id]["👍🏽"]).toEqual([expect.objectContaining({ userId: mod.id })]);

    await call("PUT", `/channels/${generalId}/permissions/user/${plain.id}`, owner.token, { deny: ["ADD_REACTIONS"] });
    expect((await react(plain, "🎉")).status).toBe(403);
    const path = `/api/channels/${generalId}/messages/${message.id}/reactions`;
    expect((await call("DELETE", path, plain.token)).status).toBe(403);
    expect((await call("DELETE", `${path}/${encodeURIComponent("👍🏽")}`, mod.token)).body.removed).toBe(1);
    expect(events.named("MESSAGE_REACTION_REMOVE_EMOJI")[0]!.payload.reactionType).toBe("👍🏽");
    expect((await call("DELETE", path, mod.token)).body.removed).toBe(1);
    expect((await call("GET", `/api/messages/${generalId}/${message.id}`, plain.token)).body.message.reactions).toEqual({});
  });

  it("tells only the members who may view the channel, and forwards only where the sender may post", async () => {
    const { call, events, owner, mod, plain, other, serverId, generalId, send } = await chat();
    const secret = (await call("POST", "/create_channel", owner.token, { serverId, name: "staff", isPrivate: true, allowedUsers: [mod.id] })).body.channel.id;
    events.clear();
    const said = (await send(mod, { content: "ping <@" + plain.id + "> and <@" + owner.id + ">", nonce: "n-1" }, secret)).body;
    expect(events.recipients("MESSAGE_CREATE")).toEqual(sorted(owner.id, mod.id));
    expect(events.recipients("UNREAD_COUNT_UPDATE")).toEqual([owner.id]);
    expect(events.named("UNREAD_COUNT_UPDATE")[0]!.payload).toEqual({ channelId: secret, serverId, contentType: "channel", action: "increment", mentionCount: 1 });
    expect((await call("GET", `/api/messages/${secret}/${said.id}`, plain.token)).status).toBe(404);
    expect((await call("POST", "/message_react", plain.token, { messageId: said.id, reactionType: "👀" })).status).toBe(404);
    expect((await call("POST", "/update_message", plain.token, { message_id: said.id, content: "x" })).status).toBe(404);

    // Forwarding: readable source, a target where the forwarder may send, never the same channel.
    const forward = (who: Person, from: string, id: string, targetChannelId: string) =>
      call("POST", `/api/channels/${from}/messages/${id}/forward`, who.token, { targetChannelId, serverId });
    expect((await forward(plain, secret, said.id, generalId)).status).toBe(404);
    expect((await forward(mod, secret, said.id, secret)).status).toBe(400);
    const lounge = (await call("POST", "/create_channel", owner.token, { serverId, name: "lounge", type: "voice" })).body.channel.id;
    expect((await forward(mod, secret, said.id, lounge)).body).toMatchObject({ error: "NOT_A_TEXT_CHANNEL" });
    await call("PUT", `/channels/${generalId}/permissions/user/${other.id}`, owner.token, { deny: ["SEND_MESSAGES"] });
    const open = (await send(plain, { content: "public words" })).body;
    expect((await forward(other, generalId, open.id, generalId)).status).toBe(400);
    const staffOnly = await forward(other, generalId, open.id, secret);
    expect(staffOnly.status).toBe(404);
    events.clear();
    const forwarded = await forward(mod, secret, said.id, generalId);
    expect(forwarded.body.message).toMatchObject({
      messageType: "forwarded",
      senderId: mod.id,
      content: said.content,
      forwardedFrom: { channelId: secret, channelName: "staff", messageId: said.id, serverName: "Guild" },
    });
    expect(forwarded.body.id).toBe(forwarded.body.message.id);
    expect(events.recipients("MESSAGE_CREATE")).toEqual(sorted(owner.id, mod.id, plain.id, other.id));
    // A forwarded copy notifies nobody a second time.
    expect(events.named("UNREAD_COUNT_UPDATE").every((e) => e.payload.mentionCount === undefined)).toBe(true);

    // Pins: the right, the event to viewers, the list.
    const pins = `/api/channels/${generalId}/pins`;
    expect((await call("PUT", `${pins}/${open.id}?serverId=${serverId}`, plain.token)).status).toBe(403);
    events.clear();
    expect((await call("PUT", `${pins}/${open.id}?serverId=${serverId}`, mod.token)).body.pin).toMatchObject({ messageId: open.id, isPinned: true });
    expect(events.named("CHANNEL_PINS_UPDATE")[0]!.payload).toMatchObject({ channelId: generalId, messageId: open.id, isPinned: true, pinnedBy: mod.id });
    expect(events.recipients("CHANNEL_PINS_UPDATE")).toHaveLength(4);
    expect((await call("GET", pins, other.token)).body.pins.map((p: { messageId: string }) => p.messageId)).toEqual([open.id]);
    expect((await call("DELETE", `${pins}/${open.id}`, mod.token)).body.success).toBe(true);
    expect((await call("GET", pins, other.token)).body.pins).toEqual([]);
    // A channel with history, reactions and read state goes with all of it.
    await call("POST", "/message_react", owner.token, { messageId: said.id, reactionType: "👀" });
    await call("POST", "/api/unread/ack", owner.token, { channelId: secret, messageId: said.id });
    expect((await call("POST", "/delete_channel", owner.token, { serverId, channelId: secret })).status).toBe(200);
  });

  it("acknowledgement moves the read pointer; unread and mention counts follow into the session bundle", async () => {
    const { backend, call, events, owner, plain, serverId, generalId, send } = await chat();
    const bundle = () => buildSessionReady(backend.ctx, owner.id);
    const said = [];
    for (const content of ["one", `two <@${owner.id}>`, "three"]) said.push((await send(plain, { content })).body);
    expect(bundle().servers[serverId]!.unread_counts).toEqual({ [generalId]: 3 });
    expect(bundle().read_states[generalId]).toMatchObject({ lastReadMessageId: null, mentionCount: 1 });
    expect((await call("GET", `/api/unread/channel/${generalId}`, owner.token)).body).toMatchObject({ count: 3, mentionCount: 1 });

    const ack = (body: Record<string, unknown>) => call("POST", "/api/unread/ack", owner.token, { channelId: generalId, isDm: false, serverId, ...body });
    events.clear();
    expect((await ack({ messageId: said[2].id })).body).toMatchObject({ unreadCount: 0, mentionCount: 0 });
    expect(events.recipients("MESSAGE_ACK")).toEqual([owner.id]);
    expect(events.named("MESSAGE_ACK")[0]!.payload).toEqual({ channelId: generalId, messageId: said[2].id, userId: owner.id, isDm: false, manual: false, serverId });
    expect(bundle().servers[serverId]!.unread_counts).toEqual({});
    expect(bundle().read_states[generalId]).toEqual({ lastReadMessageId: said[2].id, lastReadAt: expect.any(String) });

    // A stale device acknowledging an older message does not bring anything back.
    expect((await ack({ messageId: said[0].id })).body.unreadCount).toBe(0);
    // Marking unread from the second message on brings it and its mention back.
    expect((await ack({ messageId: said[1].id, manual: true, beforeMessage: true })).body).toMatchObject({ unreadCount: 2, mentionCount: 1 });
    expect(bundle().read_states[generalId]).toMatchObject({ lastReadMessageId: said[0].id, mentionCount: 1 });
    expect((await ack({ messageId: "404404404404404404" })).status).toBe(404);
    expect((await call("POST", "/api/unread/mark-read", owner.token, { channelId: generalId })).body.unreadCount).toBe(0);
    expect(bundle().servers[serverId]!.unread_counts).toEqual({});
  });

  it("reaches live sockets: the sender's echo with its nonce, @here only for those connected", async () => {
    const { backend, url, call, owner, plain, other, generalId, send } = await chat();
    backend.ctx.events = backend.realtime;
    const { socket: watcher } = await authenticatedSocket(url, plain.token);
    const { socket: sender } = await authenticatedSocket(url, owner.token);
    const from = watcher.received.length;
    const said = (await send(owner, { content: "@here look", nonce: "temp_9" })).body;
    expect((await sender.next("MESSAGE_CREATE")).payload).toMatchObject({ id: said.id, nonce: "temp_9", _seq: expect.any(Number) });
    expect((await watcher.next("MESSAGE_CREATE", from)).payload.id).toBe(said.id);
    expect((await watcher.next("UNREAD_COUNT_UPDATE", from)).payload).toMatchObject({ action: "increment", mentionCount: 1 });
    // The member without a socket was not "here".
    expect((await call("GET", `/api/unread/channel/${generalId}`, other.token)).body).toMatchObject({ count: 1, mentionCount: 0 });
  });
});
