import { describe, expect, it, vi } from "vitest";
import { buildSessionReady } from "../src/realtime/session-ready.js";
import { town, type Someone } from "./people-fixtures.js";

describe("direct messages", () => {
  it("sends to both users only, orders conversations by their last message, and counts unread in the bundle", async () => {
    const { backend, call, people, connect, befriend, dm } = await town();
    const [a, b, c, eve] = await people(4);
    await befriend(a, b);
    await befriend(c, b);
    const [aSocket, bSocket, eveSocket] = [await connect(a), await connect(b), await connect(eve)];

    // Identity fields of the body are ignored; the nonce comes back.
    const first = await dm(a, b, { content: "first", nonce: "temp_1", senderId: eve.id, senderName: "Mallory" });
    expect(first.status).toBe(200);
    expect(first.body).toMatchObject({ isDirect: true, senderId: a.id, receiverId: b.id, senderName: a.name, nonce: "temp_1", channelId: null });
    for (const socket of [aSocket, bSocket]) expect((await socket.next("MESSAGE_CREATE")).payload).toMatchObject({ id: first.body.id, nonce: "temp_1" });
    expect((await bSocket.next("UNREAD_COUNT_UPDATE")).payload).toEqual(
      expect.objectContaining({ channelId: a.id, contentType: "dm", action: "increment", count: 1 }),
    );
    expect((await bSocket.next("PUSH_NOTIFICATION")).payload).toMatchObject({ type: "dm_message", title: a.name, data: { senderId: a.id } });
    // A repeated send with the same nonce answers the stored message without a second one.
    expect((await dm(a, b, { content: "first", nonce: "temp_1" })).body.id).toBe(first.body.id);

    const clock = vi.spyOn(Date, "now");
    clock.mockReturnValue(Date.now() + 1000);
    await dm(c, b, { content: "", attachmentIds: ["https://files.example/cat.gif"] });
    clock.mockReturnValue(Date.now() + 2000);
    await dm(a, b, { content: "second" });
    clock.mockRestore();

    const list = (await call("GET", "/api/dm/conversations?page=1&limit=20", b.token)).body;
    expect(list.pagination).toEqual({ page: 1, limit: 20, total: 2 });
    expect(list.conversations.map((entry: { id: string; lastMessageContent: string }) => [entry.id, entry.lastMessageContent])).toEqual([
      [a.id, "second"],
      [c.id, "GIF"],
    ]);
    expect(list.conversations[0]).toMatchObject({ otherUserId: a.id, otherUser: { name: a.name, isOnline: true }, lastMessageAuthorId: a.id });
    expect((await call("GET", "/api/dm/conversations?page=2&limit=1", b.token)).body.conversations.map((e: { id: string }) => e.id)).toEqual([c.id]);
    expect(buildSessionReady(backend.ctx, b.id).dm_unread_counts).toEqual({ [a.id]: 2, [c.id]: 1 });
    expect(buildSessionReady(backend.ctx, a.id).dm_unread_counts).toEqual({});
    expect((await call("GET", `/api/unread/dm/${a.id}`, b.token)).body.count).toBe(2);

    // Reading up to the first message leaves the second unread; the reader's sockets hear of it.
    const ack = await call("POST", "/api/unread/ack", b.token, { channelId: a.id, messageId: first.body.id, isDm: true });
    expect(ack.body.unreadCount).toBe(1);
    expect((await bSocket.next("MESSAGE_ACK")).payload).toMatchObject({ channelId: a.id, messageId: first.body.id, isDm: true, userId: b.id });
    const bundle = buildSessionReady(backend.ctx, b.id);
    expect(bundle.dm_unread_counts).toEqual({ [a.id]: 1, [c.id]: 1 });
    expect(bundle.read_states[a.id]).toMatchObject({ lastReadMessageId: first.body.id, lastReadAt: expect.any(String) });

    // History pages like a channel's; a third user reads nothing of it.
    const history = (await call("GET", `/api/dm/${a.id}?limit=50`, b.token)).body;
    expect(history.messages.map((m: { content: string }) => m.content)).toEqual(["first", "second"]);
    expect((await call("GET", `/api/dm/${b.id}/${first.body.id}`, a.token)).body.message.id).toBe(first.body.id);
    expect((await call("GET", `/api/dm/${a.id}/${first.body.id}`, eve.token)).status).toBe(404);
    expect((await call("GET", `/api/dm/${a.id}`, eve.token)).body.messages).toEqual([]);
    expect(eveSocket.names()).not.toContain("MESSAGE_CREATE");
  });

  it("edits, reactions and deletions reach both users; only the author edits or deletes; outsiders get 404", async () => {
    const { call, people, connect, befriend, dm } = await town();
    const [a, b, eve] = await people(3);
    await befriend(a, b);
    const sent = (await dm(a, b, { content: "typo" })).body;
    const bSocket = await connect(b);

    expect((await call("POST", "/update_message", b.token, { message_id: sent.id, content: "mine now" })).status).toBe(403);
    expect((await call("POST", "/update_message", eve.token, { message_id: sent.id, content: "x" })).status).toBe(404);
    const edited = await call("POST", "/update_message", a.token, { message_id: sent.id, content: "fixed" });
    expect(edited.body).toMatchObject({ content: "fixed", isEdited: true, isDirect: true });
    expect((await bSocket.next("MESSAGE_UPDATE")).payload).toMatchObject({ id: sent.id, content: "fixed" });

    expect((await call("POST", "/message_react", eve.token, { messageId: sent.id, reactionType: "👍" })).status).toBe(404);
    expect((await call("POST", "/message_react", b.token, { messageId: sent.id, reactionType: "👍" })).body.added).toBe(true);
    expect((await bSocket.next("MESSAGE_REACTION_ADD")).payload).toMatchObject({ messageId: sent.id, isDirect: true, senderId: a.id, receiverId: b.id, userId: b.id });
    expect((await call("POST", "/api/reactions/batch", eve.token, { messageIds: [sent.id] })).body.reactions).toEqual({});

    expect((await call("POST", "/delete_message", b.token, { message_id: sent.id })).status).toBe(403);
    expect((await call("POST", "/delete_message", a.token, { message_id: sent.id })).body.success).toBe(true);
    expect((await bSocket.next("MESSAGE_DELETE")).payload).toMatchObject({ id: sent.id, isDirect: true, senderId: a.id, receiverId: b.id });
    expect((await bSocket.next("UNREAD_COUNT_UPDATE")).payload).toMatchObject({ channelId: a.id, action: "decrement", count: 0 });
    // The conversation had only that message: it leaves the list.
    expect((await call("GET", "/api/dm/conversations", b.token)).body.conversations).toEqual([]);
  });

  it("follows the receiver's privacy choice; an answer to someone who wrote first always goes", async () => {
    const { call, people, server, dm } = await town();
    const [a, b, stranger] = await people(3);
    await server(a, b);
    const setPrivacy = (who: Someone, dmPrivacy: string) => call("PUT", "/api/notifications/preferences", who.token, { dmPrivacy });
    const cases: [string, Someone, number][] = [
      ["friends_only", a, 403],
      ["server_members", a, 200],
      ["server_members", stranger, 403],
      ["everyone", stranger, 200],
    ];
    for (const [privacy, from, status] of cases) {
      await setPrivacy(b, privacy);
      const answer = await dm(from, b);
      expect([privacy, answer.status, answer.body.type]).toEqual([privacy, status, status === 200 ? undefined : "dm_privacy_blocked"]);
    }
    // b keeps friends_only but may answer the stranger, and the stranger may write back.
    await setPrivacy(b, "friends_only");
    expect((await dm(b, stranger)).status).toBe(200);
    expect((await dm(stranger, b)).status).toBe(200);
    for (const [who, to, type] of [
      [a, a, "recipient_not_found"],
      [a, { id: "404404404404404404" }, "recipient_not_found"],
    ] as const) {
      expect((await dm(who, to as Someone)).body.type).toBe(type);
    }
  });

  it("closing a conversation hides it on one side until a newer message", async () => {
    const { call, people, connect, befriend, dm } = await town();
    const [a, b] = await people(2);
    await befriend(a, b);
    await dm(a, b, { content: "one" });
    const bSocket = await connect(b);
    expect((await call("DELETE", `/api/dm/${a.id}/conversation`, b.token)).body.success).toBe(true);
    expect((await bSocket.next("DM_CONVERSATION_DELETE")).payload).toMatchObject({ otherUserId: a.id });
    expect((await call("GET", "/api/dm/conversations", b.token)).body.conversations).toEqual([]);
    expect((await call("GET", "/api/dm/conversations", a.token)).body.conversations).toHaveLength(1);
    expect((await call("GET", `/api/unread/dm/${a.id}`, b.token)).body.count).toBe(0);
    // History stays; a new message brings the conversation back.
    expect((await call("GET", `/api/dm/${a.id}`, b.token)).body.messages).toHaveLength(1);
    await dm(a, b, { content: "two" });
    expect((await call("GET", "/api/dm/conversations", b.token)).body.conversations).toMatchObject([{ id: a.id, lastMessageContent: "two" }]);
  });
});
