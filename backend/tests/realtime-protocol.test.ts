// The realtime protocol against a real back end: authentication, heartbeat and ping, numbered
// events and resume (after a dropped socket and after a restart), who receives what, sign-out
// notices, the event gate and the development fault knobs.
import { describe, expect, it } from "vitest";
import { createBackend } from "../src/server.js";
import { client, mailedToken, PASSWORD, signedInAccount, startBackend, testConfig, type Client } from "./helpers.js";
import { authenticatedSocket, sleep, TestSocket, type Received } from "./realtime-helpers.js";

const EMPTY_BUNDLE = {
  servers: {},
  dm_unread_counts: {},
  read_states: {},
  user_notification_prefs: { servers: {}, channels: {}, serverMutes: {}, channelMutes: {} },
  user_notes: {},
  user_keybinds: {},
  upload_limit_bytes: 25 * 1024 * 1024,
};

async function setUp(env: Record<string, string> = {}) {
  const { backend, url } = await startBackend(env);
  const api = client(url);
  return { backend, url, api };
}

async function user(api: Client) {
  const { login } = await signedInAccount(api);
  return { id: login.profile.id, token: login.accessToken, refreshToken: login.refreshToken, sessionId: login.sessionId };
}

const payloads = (received: Received[]) => received.map((r) => ({ event: r.event, ...r.payload }));

describe("realtime authentication", () => {
  it("authenticates a valid token, then sends the numbered session bundle", async () => {
    const { url, api } = await setUp();
    const me = await user(api);
    const socket = new TestSocket(url, me.token);
    const answer = await socket.authenticate(me.token);
    expect(answer).toEqual({ success: true, sessionId: expect.any(String), userId: me.id });
    const ready = await socket.next("SESSION_READY");
    expect(ready.payload).toEqual({ ...EMPTY_BUNDLE, _seq: 1 });

    const from = socket.received.length;
    socket.emit("request_session_ready");
    expect((await socket.next("SESSION_READY", from)).payload._seq).toBe(2);
  });

  it.each([
    { case: "a malformed token", token: () => "not-a-jwt", error: "INVALID_TOKEN" },
    { case: "no token", token: () => "", error: "UNAUTHORIZED" },
    { case: "a revoked session", token: (t: string) => t, revoke: true, error: "SESSION_REVOKED" },
  ])("refuses $case with { success: false } and no bundle", async ({ token, revoke, error }) => {
    const { url, api } = await setUp();
    const me = await user(api);
    if (revoke) expect((await api.post("/api/auth/logout", {}, me.token)).status).toBe(200);
    const socket = new TestSocket(url);
    const answer = await socket.authenticate(token(me.token));
    expect(answer).toMatchObject({ success: false, error, message: expect.any(String) });
    // Still unauthenticated: events are refused, and no bundle ever comes.
    expect(await socket.ask("request_session_ready")).toMatchObject({ success: false, error: "NOT_AUTHENTICATED" });
    expect(socket.names()).not.toContain("SESSION_READY");
  });
});

describe("heartbeat, ping and the event gate", () => {
  it("acknowledges heartbeats and answers the server's ping", async () => {
    const { url, api } = await setUp({ VELMOR_REALTIME_PING_INTERVAL: "1s" });
    const me = await user(api);
    const { socket } = await authenticatedSocket(url, me.token);
    socket.emit("heartbeat", { jwt: me.token, userId: me.id, activeServerId: null });
    expect((await socket.next("heartbeatAck")).payload).toEqual({ timestamp: expect.any(Number) });

    // The client answers a server ping through its acknowledgement and with a pong event.
    const pinged = new Promise<unknown>((resolve) =>
      socket.socket.once("ping", (data: unknown, ack: (answer: unknown) => void) => {
        ack({ pong: true, userId: me.id, timestamp: Date.now() });
        resolve(data);
      }),
    );
    expect(await pinged).toEqual({ timestamp: expect.any(Number) });
    const from = socket.received.length;
    socket.emit("pong", { jwt: me.token, userId: me.id, timestamp: Date.now() });
    await sleep(100);
    expect(socket.received.slice(from).map((r) => r.event)).not.toContain("error");
  });

  it("refuses a client event whose jwt is missing, invalid, or another user's", async () => {
    const { url, api } = await setUp();
    const me = await user(api);
    const other = await user(api);
    const { socket } = await authenticatedSocket(url, me.token);

    for (const [jwt, error] of [
      [undefined, "TOKEN_REQUIRED"],
      ["forged.token.here", "INVALID_TOKEN"],
      [other.token, "USER_MISMATCH"],
    ] as const) {
      // With an acknowledgement the refusal comes back through it ...
      expect(await socket.ask("voiceForceReset", { jwt })).toMatchObject({ success: false, error });
      // ... without one as an "error" event; a refused heartbeat is not acknowledged.
      const from = socket.received.length;
      socket.emit("heartbeat", { jwt, userId: me.id, activeServerId: null });
      expect((await socket.next("error", from)).payload).toMatchObject({ event: "heartbeat", error });
      expect(socket.received.slice(from).map((r) => r.event)).not.toContain("heartbeatAck");
    }
    // A valid token passes the gate; nothing serves this event, so the acknowledgement says so.
    expect(await socket.ask("noSuchFeatureEvent", { jwt: me.token })).toMatchObject({ success: false, error: "UNKNOWN_EVENT" });
    expect(await socket.ask("voiceForceReset", { jwt: me.token })).toMatchObject({ success: true, ok: true });
  });
});

describe("numbered events and resume", () => {
  it("replays exactly the events missed while the socket was away, in order, then continues the numbering", async () => {
    const { backend, url, api } = await setUp();
    const me = await user(api);
    const publish = (n: number) => backend.ctx.events.publish([me.id], "MESSAGE_CREATE", { id: `m${n}` });

    const first = await authenticatedSocket(url, me.token);
    await first.socket.next("SESSION_READY"); // _seq 1
    publish(1);
    publish(2);
    expect((await first.socket.next("MESSAGE_CREATE")).payload).toEqual({ id: "m1", _seq: 2 });
    await sleep(50);
    expect(await api.post("/api/dev/realtime/drop", { userId: me.id })).toMatchObject({ body: { dropped: 1 } });
    await first.socket.next("disconnect");
    const lastSeq = Math.max(...first.socket.only("MESSAGE_CREATE", "SESSION_READY").map((r) => r.payload._seq));
    expect(lastSeq).toBe(3);

    publish(3);
    publish(4);
    const second = new TestSocket(url, me.token);
    const authenticated = await second.authenticate(me.token);
    expect(authenticated.sessionId).not.toBe(first.sessionId);
    // Published after the new socket authenticated but before it resumed: comes after the replay.
    publish(5);
    second.emit("resume", { jwt: me.token, sessionId: first.sessionId, lastSeq });
    expect((await second.next("resumed")).payload).toEqual({ sessionId: first.sessionId, fullSync: false });
    publish(6);
    await second.count("MESSAGE_CREATE", 4);
    await sleep(50);
    expect(payloads(second.only("MESSAGE_CREATE", "resumed"))).toEqual([
      { event: "resumed", sessionId: first.sessionId, fullSync: false },
      { event: "MESSAGE_CREATE", id: "m3", _seq: 4 },
      { event: "MESSAGE_CREATE", id: "m4", _seq: 5 },
      { event: "MESSAGE_CREATE", id: "m5", _seq: 6 },
      { event: "MESSAGE_CREATE", id: "m6", _seq: 7 },
    ]);
  });

  it("resumes from the buffer kept in the database after the back end restarts", async () => {
    const config = testConfig({ VELMOR_DEV_MODE: "on" });
    const before = await createBackend(config);
    const url1 = await before.listen();
    const api1 = client(url1);
    const me = await user(api1);
    const first = await authenticatedSocket(url1, me.token);
    await first.socket.next("SESSION_READY");
    before.ctx.events.publish([me.id], "MESSAGE_CREATE", { id: "m1" });
    await first.socket.next("MESSAGE_CREATE");
    await before.close();
    await first.socket.next("disconnect");

    const after = await createBackend(config);
    try {
      const url2 = await after.listen();
      after.ctx.events.publish([me.id], "MESSAGE_CREATE", { id: "m2" });
      after.ctx.events.publish([me.id], "MESSAGE_DELETE", { id: "m1" });
      const second = new TestSocket(url2, me.token);
      await second.authenticate(me.token);
      second.emit("resume", { jwt: me.token, sessionId: first.sessionId, lastSeq: 2 });
      await second.next("MESSAGE_DELETE");
      expect(payloads(second.only("resumed", "MESSAGE_CREATE", "MESSAGE_DELETE"))).toEqual([
        { event: "resumed", sessionId: first.sessionId, fullSync: false },
        { event: "MESSAGE_CREATE", id: "m2", _seq: 3 },
        { event: "MESSAGE_DELETE", id: "m1", _seq: 4 },
      ]);
    } finally {
      await after.close();
    }
  });

  it.each([
    { case: "the buffer dropped missed events", lastSeq: 1, target: "own", events: 5 },
    { case: "the session was away longer than the age limit", lastSeq: 1, target: "own", events: 0, awayMs: 1100 },
    { case: "the session is unknown", lastSeq: 1, target: "unknown", events: 1 },
    { case: "the session is another user's", lastSeq: 1, target: "other", events: 1 },
    { case: "lastSeq is beyond anything sent", lastSeq: 99, target: "own", events: 1 },
  ])("answers fullSync when $case, keeping the new session and its live events", async ({ lastSeq, target, events, awayMs }) => {
    const { backend, url, api } = await setUp({ VELMOR_REALTIME_BUFFER_SIZE: "3", VELMOR_REALTIME_BUFFER_AGE: "1s" });
    const me = await user(api);
    const other = await user(api);
    const first = await authenticatedSocket(url, me.token);
    const others = await authenticatedSocket(url, other.token);
    await first.socket.next("SESSION_READY");
    await api.post("/api/dev/realtime/drop", { userId: me.id });
    await first.socket.next("disconnect");
    // Five events while away: with room for three, a resume from 1 cannot be served.
    for (let n = 1; n <= events; n++) backend.ctx.events.publish([me.id], "MESSAGE_CREATE", { id: `m${n}` });
    if (awayMs) await sleep(awayMs);

    const second = new TestSocket(url, me.token);
    const { sessionId } = await second.authenticate(me.token);
    const named = { own: first.sessionId, unknown: "123456", other: others.sessionId }[target];
    second.emit("resume", { jwt: me.token, sessionId: named, lastSeq });
    expect((await second.next("resumed")).payload).toEqual({ sessionId, fullSync: true });
    await sleep(50);
    expect(second.only("MESSAGE_CREATE")).toEqual([]);
    backend.ctx.events.publish([me.id], "MESSAGE_CREATE", { id: "live" });
    expect((await second.next("MESSAGE_CREATE")).payload).toMatchObject({ id: "live", _seq: expect.any(Number) });
    // The other user's session was not touched.
    expect(others.socket.names()).not.toContain("disconnect");
  });
});

describe("who receives what", () => {
  it("delivers an event only to the users it is published to, and server events only to members", async () => {
    const { backend, url, api } = await setUp();
    const [alice, bob, carol] = [await user(api), await user(api), await user(api)];
    const sockets = {
      alice: (await authenticatedSocket(url, alice.token)).socket,
      bob: (await authenticatedSocket(url, bob.token)).socket,
      carol: (await authenticatedSocket(url, carol.token)).socket,
    };
    const now = Date.now();
    backend.db
      .prepare("INSERT INTO servers (id, name, owner_id, created_at, updated_at) VALUES ('s1', 'A', ?, ?, ?)")
      .run(alice.id, now, now);
    const join = backend.db.prepare("INSERT INTO server_members (server_id, user_id, joined_at) VALUES ('s1', ?, ?)");
    join.run(alice.id, now);
    join.run(carol.id, now);
    for (const member of [alice, bob, carol]) backend.ctx.events.membershipChanged(member.id);
    expect(backend.io.of("/").adapter.rooms.get("server:s1")?.size).toBe(2);

    backend.ctx.events.publish([alice.id], "USER_NOTE_UPDATE", { userId: bob.id, note: "secret" });
    backend.ctx.events.publishToServer("s1", "CHANNEL_CREATE", { id: "c1", serverId: "s1" });
    await sockets.carol.next("CHANNEL_CREATE");
    await sockets.alice.next("CHANNEL_CREATE");
    await sleep(100);
    expect(sockets.alice.only("USER_NOTE_UPDATE", "CHANNEL_CREATE").map((r) => r.event)).toEqual([
      "USER_NOTE_UPDATE",
      "CHANNEL_CREATE",
    ]);
    expect(sockets.carol.only("USER_NOTE_UPDATE", "CHANNEL_CREATE").map((r) => r.event)).toEqual(["CHANNEL_CREATE"]);
    expect(sockets.bob.only("USER_NOTE_UPDATE", "CHANNEL_CREATE")).toEqual([]);

    // Membership rules the active server too.
    expect(await sockets.bob.ask("setActiveServer", { serverId: "s1" })).toMatchObject({ error: "NOT_A_MEMBER" });
    expect(await sockets.carol.ask("setActiveServer", { serverId: "s1" })).toEqual({ success: true });
  });
});

describe("sign-out notices", () => {
  it("closes the sockets of a signed-out session only; the user's other sockets hear which session ended", async () => {
    const { url, api } = await setUp();
    const { account, login } = await signedInAccount(api);
    const second = (await api.post("/api/auth/login", { email: account.email, password: account.password })).body;
    const kept = (await authenticatedSocket(url, login.accessToken)).socket;
    const ended = (await authenticatedSocket(url, second.accessToken)).socket;

    await api.post("/api/auth/logout", {}, second.accessToken);
    expect((await ended.next("SESSION_REVOKED")).payload).toMatchObject({ sessionId: second.sessionId, reason: "logout" });
    expect((await ended.next("disconnect")).payload).toBe("io server disconnect");
    expect((await kept.next("SESSION_REVOKED")).payload).toMatchObject({ sessionId: second.sessionId, reason: "logout" });
    kept.emit("heartbeat", { jwt: login.accessToken, userId: login.profile.id, activeServerId: null });
    await kept.next("heartbeatAck");
    expect(kept.names()).not.toContain("disconnect");
  });

  it.each([
    {
      reason: "logout_all",
      end: (api: Client, _email: string, token: string) => api.post("/api/auth/logout-all", {}, token),
    },
    {
      reason: "password_reset",
      end: async (api: Client, email: string) => {
        await api.post("/api/auth/forgot-password", { email });
        const token = await mailedToken(api, email, "reset-password");
        return api.post("/api/auth/reset-password", { token, password: "another-horse-10" });
      },
    },
    {
      reason: "account_deleted",
      end: (api: Client, _email: string, token: string) => api.post("/api/users/me/delete", { currentPassword: PASSWORD }, token),
    },
  ])("forces every session out on $reason", async ({ reason, end }) => {
    const { url, api } = await setUp();
    const { account, login } = await signedInAccount(api);
    const second = (await api.post("/api/auth/login", { email: account.email, password: account.password })).body;
    const sockets = [
      (await authenticatedSocket(url, login.accessToken)).socket,
      (await authenticatedSocket(url, second.accessToken)).socket,
    ];
    expect((await end(api, account.email, login.accessToken)).status).toBe(200);
    for (const socket of sockets) {
      expect((await socket.next("FORCE_LOGOUT")).payload).toEqual({ reason, _seq: expect.any(Number) });
      expect((await socket.next("disconnect")).payload).toBe("io server disconnect");
    }
  });

  it.each([
    { case: "banned", state: { disabled_reason: "banned", banned_at: 1 }, reason: "account_banned" },
    { case: "disabled as under age", state: { disabled_reason: "underage", banned_at: null }, reason: "account_underage" },
  ])("forces an account $case out at its next event", async ({ state, reason }) => {
    const { backend, url, api } = await setUp();
    const me = await user(api);
    const { socket } = await authenticatedSocket(url, me.token);
    backend.db
      .prepare("UPDATE users SET account_state = 'disabled', disabled_reason = ?, banned_at = ? WHERE id = ?")
      .run(state.disabled_reason, state.banned_at, me.id);
    socket.emit("heartbeat", { jwt: me.token, userId: me.id, activeServerId: null });
    expect((await socket.next("FORCE_LOGOUT")).payload).toMatchObject({ reason });
    await socket.next("disconnect");
    expect(socket.names()).not.toContain("heartbeatAck");
  });
});

describe("fault knobs", () => {
  it("delays or withholds heartbeat acknowledgements and the bundle, per user or for everyone", async () => {
    const { url, api } = await setUp();
    const me = await user(api);
    const other = await user(api);

    const set = (body: unknown) => api.post("/api/dev/realtime/faults", body);
    expect((await set({ userId: me.id, heartbeatAck: { mode: "withhold" }, sessionReady: { mode: "withhold" } })).status).toBe(200);
    const mine = await authenticatedSocket(url, me.token);
    const theirs = await authenticatedSocket(url, other.token);
    await theirs.socket.next("SESSION_READY");
    mine.socket.emit("heartbeat", { jwt: me.token, userId: me.id, activeServerId: null });
    mine.socket.emit("request_session_ready");
    theirs.socket.emit("heartbeat", { jwt: other.token, userId: other.id, activeServerId: null });
    await theirs.socket.next("heartbeatAck");
    await sleep(200);
    expect(mine.socket.names()).not.toContain("heartbeatAck");
    expect(mine.socket.names()).not.toContain("SESSION_READY");

    // A global delay applies to users without a fault of their own.
    await set({ userId: me.id, heartbeatAck: { mode: "normal" }, sessionReady: { mode: "normal" } });
    await set({ heartbeatAck: { mode: "delay", delayMs: 300 } });
    const sentAt = Date.now();
    mine.socket.emit("heartbeat", { jwt: me.token, userId: me.id, activeServerId: null });
    await mine.socket.next("heartbeatAck");
    expect(Date.now() - sentAt).toBeGreaterThanOrEqual(290);
    mine.socket.emit("request_session_ready");
    await mine.socket.next("SESSION_READY");

    expect((await set({ heartbeatAck: { mode: "sometimes" } })).status).toBe(400);
    expect((await api.delete("/api/dev/realtime/faults")).status).toBe(200);
    expect((await api.get("/api/dev/realtime")).body.faults).toMatchObject({ global: {}, users: {} });
  });

  it("drops a user's connections and keeps them out for a while", async () => {
    const { url, api } = await setUp();
    const me = await user(api);
    const { socket } = await authenticatedSocket(url, me.token);
    expect((await api.post("/api/dev/realtime/drop", { userId: me.id, refuseForMs: 600 })).body).toEqual({ success: true, dropped: 1 });
    expect((await socket.next("disconnect")).payload).toBe("transport close");

    const refused = new TestSocket(url, me.token);
    expect((await refused.next("connect_error")).payload).toBe("CONNECTION_REFUSED");
    await sleep(700);
    await authenticatedSocket(url, me.token);
  });

  it("restarts the realtime server: every socket closes, handshakes fail while it is down, buffers survive", async () => {
    const { url, api } = await setUp();
    const me = await user(api);
    const first = await authenticatedSocket(url, me.token);
    await first.socket.next("SESSION_READY");
    expect((await api.post("/api/dev/realtime/restart", { downForMs: 500 })).body).toEqual({ success: true, closed: 1 });
    await first.socket.next("disconnect");
    const published = { userIds: [me.id], event: "MESSAGE_CREATE", payload: { id: "m1" } };
    expect((await api.post("/api/dev/realtime/publish", published)).status).toBe(200);
    expect((await api.post("/api/dev/realtime/publish", { ...published, payload: [1] })).status).toBe(400);

    const early = new TestSocket(url, me.token);
    await early.next("connect_error");
    await sleep(600);
    const second = new TestSocket(url, me.token);
    await second.authenticate(me.token);
    second.emit("resume", { jwt: me.token, sessionId: first.sessionId, lastSeq: 1 });
    await second.next("MESSAGE_CREATE");
    expect(payloads(second.only("resumed", "MESSAGE_CREATE"))).toEqual([
      { event: "resumed", sessionId: first.sessionId, fullSync: false },
      { event: "MESSAGE_CREATE", id: "m1", _seq: 2 },
    ]);
  });

  it("does not exist outside development mode", async () => {
    const { api } = await setUp({ VELMOR_DEV_MODE: "off" });
    for (const [method, path] of [
      ["get", "/api/dev/realtime"],
      ["post", "/api/dev/realtime/faults"],
      ["post", "/api/dev/realtime/drop"],
      ["post", "/api/dev/realtime/restart"],
      ["post", "/api/dev/realtime/publish"],
    ] as const) {
      expect((await api[method](path)).status).toBe(404);
    }
  });
});
