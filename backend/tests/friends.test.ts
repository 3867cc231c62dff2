import { describe, expect, it } from "vitest";
import { town } from "./people-fixtures.js";

describe("friends", () => {
  it("request, live event, accept: both lists hold each other once, and the inbox has both events", async () => {
    const { call, people, connect } = await town();
    const [a, b] = await people(2);
    const bSocket = await connect(b);
    const aSocket = await connect(a);

    const sent = await call("POST", "/friends/add", a.token, { friendId: b.id, message: "hi there", nonce: "n-1" });
    expect(sent.status).toBe(200);
    expect(sent.body.request).toMatchObject({ senderId: a.id, receiverId: b.id, receiverDetails: { name: b.name, username: b.username } });
    const live = (await bSocket.next("FRIEND_REQUEST_CREATE")).payload;
    expect(live).toMatchObject({ id: sent.body.request.id, senderId: a.id, status: "pending", nonce: "n-1", senderDetails: { name: a.name } });
    expect((await call("GET", "/friends/requests", b.token)).body.requests).toMatchObject([{ id: live.id, senderId: a.id, message: "hi there" }]);
    expect((await call("GET", "/friends/sent-requests", a.token)).body.sent_requests).toMatchObject([{ receiverId: b.id }]);
    expect((await call("GET", `/friends/status/${b.id}`, a.token)).body.status).toBe("sent");
    expect((await call("GET", `/friends/status/${a.id}`, b.token)).body.status).toBe("pending");
    // Asking twice, or asking oneself, is refused with a message the client shows.
    expect((await call("POST", "/friends/add", a.token, { friendId: b.id })).body.error).toBe("REQUEST_ALREADY_SENT");
    expect((await call("POST", "/friends/add", a.token, { friendId: a.id })).status).toBe(400);

    expect((await call("POST", "/friends/requests/accept", b.token, { senderId: a.id, nonce: "n-2" })).body.success).toBe(true);
    const added = (await aSocket.next("FRIEND_ADD")).payload;
    expect(added).toMatchObject({ userId: b.id, friendId: a.id, status: "friends", nonce: "n-2", details: { name: b.name, isOnline: true } });
    await aSocket.next("FRIEND_REQUEST_ACCEPT");
    for (const [me, other] of [
      [a, b],
      [b, a],
    ]) {
      const list = (await call("GET", "/friends/list", me!.token)).body;
      expect(list.total).toBe(1);
      expect(list.friends).toMatchObject([{ userId: other!.id, friendId: other!.id, status: "friends", profile: { name: other!.name } }]);
      expect((await call("GET", `/friends/status/${other!.id}`, me!.token)).body.status).toBe("friends");
    }
    expect((await call("GET", "/friends/requests", b.token)).body.requests).toEqual([]);
    expect((await call("POST", "/friends/add", b.token, { friendId: a.id })).body.error).toBe("ALREADY_FRIENDS");

    const inbox = async (who: typeof a) => (await call("GET", "/api/notifications", who.token)).body.notifications;
    expect(await inbox(b)).toMatchObject([{ type: "friend_request", senderId: a.id, senderName: a.name, body: "hi there", isRead: false }]);
    expect(await inbox(a)).toMatchObject([{ type: "friend_accepted", senderId: b.id }]);
    expect((await bSocket.next("NOTIFICATION_CREATE")).payload).toMatchObject({ inbox: true, type: "friend_request" });

    expect((await call("POST", "/friends/remove", a.token, { friendId: b.id, nonce: "n-3" })).body.success).toBe(true);
    expect((await bSocket.next("FRIEND_REMOVE")).payload).toMatchObject({ userId: a.id, friendId: b.id, status: "friends", nonce: "n-3" });
    expect((await call("GET", "/friends/list", b.token)).body.friends).toEqual([]);
  });

  it("asking someone who already asked accepts; rejecting and cancelling drop the request for both", async () => {
    const { call, people, connect } = await town();
    const [a, b, c] = await people(3);
    await call("POST", "/friends/add", a.token, { friendId: b.id });
    const crossed = await call("POST", "/friends/add", b.token, { friendId: a.id });
    expect(crossed.body).toMatchObject({ success: true, accepted: true });
    expect((await call("GET", `/friends/status/${b.id}`, a.token)).body.status).toBe("friends");

    const cSocket = await connect(c);
    await call("POST", "/friends/add", a.token, { friendId: c.id });
    await call("POST", "/friends/requests/reject", c.token, { senderId: a.id });
    expect((await cSocket.next("FRIEND_REQUEST_DECLINE")).payload).toMatchObject({ senderId: a.id, receiverId: c.id });
    expect((await call("GET", "/friends/sent-requests", a.token)).body.sent_requests).toEqual([]);
    expect((await call("POST", "/friends/requests/accept", c.token, { senderId: a.id })).status).toBe(404);

    await call("POST", "/friends/add", b.token, { friendId: c.id });
    await call("POST", "/friends/requests/cancel", b.token, { receiverId: c.id });
    expect((await call("GET", "/friends/requests", c.token)).body.requests).toEqual([]);
    // The withdrawn request leaves c's inbox too.
    expect((await call("GET", "/api/notifications", c.token)).body.notifications.map((n: { senderId: string }) => n.senderId)).toEqual([a.id]);
  });

  it("a block ends the friendship and requests, refuses requests and messages both ways, and hides the blocker", async () => {
    const { call, people, connect, befriend, dm } = await town();
    const [a, b, c] = await people(3);
    await befriend(a, b);
    await befriend(b, c);
    await befriend(a, c);
    const aSocket = await connect(a);
    const bSocket = await connect(b);

    expect((await call("POST", "/friends/block", a.token, { userId: b.id })).body.success).toBe(true);
    // Both hear of it; the blocked side learns it was blocked and sees the blocker go offline.
    const blockedEvent = { id: b.id, userId: a.id, friendId: b.id, status: "blocked" };
    expect((await aSocket.next("FRIEND_ADD")).payload).toMatchObject(blockedEvent);
    expect((await bSocket.next("FRIEND_ADD")).payload).toMatchObject(blockedEvent);
    expect((await bSocket.next("PRESENCE_UPDATE")).payload).toMatchObject({ userId: a.id, isOnline: false, statusType: "offline" });

    expect((await call("GET", "/friends/list", a.token)).body.friends.map((f: { userId: string }) => f.userId)).toEqual([c.id]);
    expect((await call("GET", "/friends/blocked", a.token)).body).toMatchObject({ count: 1, blockedUsers: [{ id: b.id, name: b.name }] });
    expect((await call("GET", `/friends/status/${b.id}`, a.token)).body.status).toBe("blocked");
    expect((await call("GET", `/friends/status/${a.id}`, b.token)).body.status).toBe("blocked_by");

    const refusals: [typeof a, typeof a, number, string][] = [
      [b, a, 403, "BLOCKED_BY_RECEIVER"],
      [a, b, 403, "BLOCKED_BY_SENDER"],
    ];
    for (const [from, to, status, error] of refusals) {
      const request = await call("POST", "/friends/add", from.token, { friendId: to.id });
      expect([request.status, request.body.error]).toEqual([status, error]);
      expect(request.body.message).toBeTruthy();
      const message = await dm(from, to);
      expect([message.status, message.body.type]).toEqual([403, error.toLowerCase()]);
    }
    // The blocked user sees the blocker offline and cannot find them; mutual friends are hidden.
    expect((await call("GET", `/get_profile/${a.id}`, b.token)).body.user).toMatchObject({ isOnline: false, statusType: "offline" });
    expect((await call("GET", `/friends/search?query=${encodeURIComponent(a.username)}`, b.token)).body.total).toBe(0);
    expect((await call("GET", `/friends/mutual/${a.id}`, b.token)).body.mutual_friends).toEqual([]);

    expect((await call("POST", "/friends/unblock", a.token, { userId: b.id })).body.success).toBe(true);
    expect((await bSocket.next("FRIEND_REMOVE")).payload).toMatchObject({ id: b.id, userId: a.id, status: "blocked" });
    expect((await call("GET", `/friends/status/${a.id}`, b.token)).body.status).toBe("none");
    expect((await call("GET", `/friends/search?query=${encodeURIComponent(a.username)}`, b.token)).body.users).toMatchObject([
      { id: a.id, relationship: "none", isOnline: true },
    ]);
  });

  it("shows mutual friends and servers, and refuses a body naming someone else as the actor", async () => {
    const { call, people, befriend, server } = await town();
    const [a, b, c] = await people(3);
    await befriend(a, c);
    await befriend(b, c);
    const { serverId } = await server(a, b);
    expect((await call("GET", `/friends/mutual/${b.id}`, a.token)).body.mutual_friends).toMatchObject([{ id: c.id, name: c.name }]);
    expect((await call("GET", `/friends/mutual-servers/${b.id}`, a.token)).body.mutualServers).toMatchObject([{ id: serverId, name: "Hall" }]);
    // friends/add names the target as friendId; a userId naming someone else is not the caller.
    expect((await call("POST", "/friends/remove", a.token, { friendId: c.id, userId: b.id })).status).toBe(403);
  });

  it("suggests people sharing a server, never friends, blocked users either way or oneself, most servers first", async () => {
    const { call, people, befriend, server } = await town();
    const [me, friend, two, one, blocked] = await people(5);
    const [blocker, stranger] = await people(2);
    await befriend(me, friend);
    await server(me, friend, two, one, blocked, blocker);
    await server(two, me);
    await server(stranger);
    await call("POST", "/friends/block", me.token, { userId: blocked.id });
    await call("POST", "/friends/block", blocker.token, { userId: me.id });
    const suggested = (await call("GET", "/friends/suggestions?limit=6", me.token)).body.suggestions;
    expect(suggested.map((row: { userId: string; mutualServers: number }) => [row.userId, row.mutualServers])).toEqual([
      [two.id, 2],
      [one.id, 1],
    ]);
    expect(suggested[0]).toMatchObject({ name: two.name, isOnline: false });
    expect((await call("GET", "/friends/suggestions?limit=1", me.token)).body.suggestions).toHaveLength(1);
    expect((await call("GET", "/friends/suggestions?limit=500", me.token)).status).toBe(400);
  });
});
