import { describe, expect, it } from "vitest";
import { presenceOf } from "../src/domain/presence.js";
import { town } from "./people-fixtures.js";
import { sleep } from "./realtime-helpers.js";

describe("presence", () => {
  it("goes online with the first socket, idle when every tab says so, offline with the last socket", async () => {
    const { backend, call, people, connect, server } = await town();
    const [watcher, subject, stranger] = await people(3);
    const { serverId } = await server(watcher, subject);
    const seen = await connect(watcher);
    const strangerSocket = await connect(stranger);
    const presence = (from = 0) => seen.next("PRESENCE_UPDATE", from);

    const tab1 = await connect(subject);
    expect((await presence()).payload).toMatchObject({ userId: subject.id, isOnline: true, statusType: "online", serverIds: [serverId] });
    let mark = seen.received.length;
    const tab2 = await connect(subject);

    const report = (tab: string, idle: boolean) => call("PUT", "/api/users/status/activity", subject.token, { sessionId: tab, idle });
    expect((await report("s_one", true)).body.statusType).toBe("idle");
    expect((await presence(mark)).payload).toMatchObject({ userId: subject.id, statusType: "idle", isOnline: true });
    mark = seen.received.length;
    // Another tab in use makes the user active again; both idle makes them idle.
    expect((await report("s_two", false)).body.statusType).toBe("online");
    expect((await presence(mark)).payload.statusType).toBe("online");
    expect((await report("s_two", true)).body.statusType).toBe("idle");

    // A second socket arriving or one of two leaving changes nothing for others.
    mark = seen.received.length;
    tab2.socket.disconnect();
    await sleep(200);
    expect(seen.received.slice(mark).map((r) => r.event)).not.toContain("PRESENCE_UPDATE");
    tab1.socket.disconnect();
    expect((await presence(mark)).payload).toMatchObject({ userId: subject.id, isOnline: false, statusType: "offline" });
    expect((await call("GET", `/get_profile/${subject.id}`, watcher.token)).body.user).toMatchObject({ isOnline: false, lastSeen: expect.any(String) });
    // Nobody outside the user's servers, friends and conversations is told.
    expect(strangerSocket.names()).not.toContain("PRESENCE_UPDATE");

    // A chosen status: invisible shows offline to others, dnd shows as dnd.
    const back = await connect(subject);
    presenceOf(backend.ctx).choose(subject.id, { statusType: "invisible" });
    expect((await back.next("PRESENCE_UPDATE")).payload).toMatchObject({ statusType: "invisible", isOnline: false });
    expect((await call("GET", `/get_profile/${subject.id}`, watcher.token)).body.user.statusType).toBe("offline");
    presenceOf(backend.ctx).choose(subject.id, { statusType: "dnd", statusText: "busy" });
    const updates = await seen.count("PRESENCE_UPDATE", seen.only("PRESENCE_UPDATE").length + 1);
    expect(updates.at(-1)!.payload).toMatchObject({ statusType: "dnd", statusText: "busy", isOnline: true });
  });

  it("keeps a reloading user online through the grace time", async () => {
    const { people, connect, server } = await town({ VELMOR_PRESENCE_OFFLINE_GRACE: "1500ms" });
    const [watcher, subject] = await people(2);
    await server(watcher, subject);
    const seen = await connect(watcher);
    const first = await connect(subject);
    await seen.next("PRESENCE_UPDATE");
    const mark = seen.received.length;
    const left = Date.now();
    first.socket.disconnect();
    await connect(subject);
    await sleep(left + 1800 - Date.now());
    expect(seen.received.slice(mark).map((r) => r.event)).not.toContain("PRESENCE_UPDATE");
  });
});

describe("typing", () => {
  it("reaches the other viewers of the channel only, with the server's names, and stops when the message is sent", async () => {
    const { call, people, connect, server } = await town();
    const [owner, typist, viewer, hidden] = await people(4);
    const { serverId } = await server(owner, typist, viewer, hidden);
    const secret = (
      await call("POST", "/create_channel", owner.token, { serverId, name: "secret", isPrivate: true, allowedUsers: [typist.id, viewer.id] })
    ).body.channel.id;
    const [typistSocket, viewerSocket, hiddenSocket] = [await connect(typist), await connect(viewer), await connect(hidden)];

    typistSocket.emit("startTyping", { jwt: typist.token, channelId: secret, serverId, displayName: "Somebody Else" });
    expect((await viewerSocket.next("TYPING_START")).payload).toMatchObject({ channelId: secret, serverId, userId: typist.id, userName: typist.name, displayName: typist.name });
    expect((await call("POST", "/send_message", typist.token, { channelId: secret, serverId, content: "done" })).status).toBe(200);
    expect((await viewerSocket.next("TYPING_STOP")).payload).toMatchObject({ channelId: secret, userId: typist.id });

    // A channel the typist may not see is refused; the member who cannot see the channel heard nothing.
    const refused = await hiddenSocket.ask("startTyping", { jwt: hidden.token, channelId: secret });
    expect(refused).toMatchObject({ success: false, error: "CHANNEL_NOT_FOUND" });
    expect(hiddenSocket.names()).not.toContain("TYPING_START");
    expect(typistSocket.names()).not.toContain("TYPING_START");
  });

  it("reaches the direct-message peer only, and never across a block", async () => {
    const { call, people, connect, befriend } = await town();
    const [a, b, c] = await people(3);
    await befriend(a, b);
    const [aSocket, bSocket, cSocket] = [await connect(a), await connect(b), await connect(c)];
    aSocket.emit("startDMTyping", { jwt: a.token, recipientId: b.id, displayName: "x" });
    expect((await bSocket.next("DM_TYPING_START")).payload).toMatchObject({ userId: a.id, userName: a.name });
    aSocket.emit("stopDMTyping", { jwt: a.token, recipientId: b.id });
    await bSocket.next("DM_TYPING_STOP");
    expect(cSocket.names()).not.toContain("DM_TYPING_START");

    await call("POST", "/friends/block", b.token, { userId: a.id });
    expect(await aSocket.ask("startDMTyping", { jwt: a.token, recipientId: b.id })).toMatchObject({ success: false, error: "BLOCKED_BY_RECEIVER" });
  });
});
