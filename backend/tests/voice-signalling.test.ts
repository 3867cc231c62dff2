// Voice signalling on the realtime socket: media tokens read back with the media server's own
// verifier, the refusals of "voiceConnect", voice states reaching the server's members with a
// rising version, and the user's own flags as the only thing "voiceStateUpdate" may set.
import { TokenVerifier } from "livekit-server-sdk";
import { io as connectRelay } from "socket.io-client";
import { describe, expect, it, onTestFinished } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { mediaKeys } from "../src/realtime/voice.js";
import { client, signedInAccount, startBackend } from "./helpers.js";
import { authenticatedSocket, sleep, type TestSocket } from "./realtime-helpers.js";
import { ownerServer, type Person } from "./server-fixtures.js";

const MEDIA_URL = "ws://127.0.0.1:7880";

async function voiceServer(env: Record<string, string> = {}) {
  const { backend, url } = await startBackend({ VELMOR_MEDIA_URL: MEDIA_URL, ...env });
  const { call, owner, members, outsider, serverId, generalId } = await ownerServer(url, 1);
  const member = members[0]!;
  const channel = async (name: string, type = "voice") => {
    const made = (await call("POST", "/create_channel", owner.token, { serverId, name, type })).body;
    return (made.channel?.id ?? made.id) as string;
  };
  const socketOf = async (who: Person) => (await authenticatedSocket(url, who.token)).socket;
  return { backend, url, call, owner, member, outsider, serverId, channel, socketOf, textId: generalId };
}

/** Sends voiceConnect and waits for its answer: the credentials or the refusal. */
async function connectVoice(socket: TestSocket, token: string, body: Record<string, unknown>) {
  const from = socket.received.length;
  socket.emit("voiceConnect", { jwt: token, ...body });
  const answer = await Promise.race([socket.next("VOICE_SERVER_UPDATE", from), socket.next("voiceError", from)]);
  return answer;
}

describe("voiceConnect", () => {
  it("answers a token the media server accepts, with publish sources from the member's rights", async () => {
    const s = await voiceServer();
    const lobby = await s.channel("Lobby");
    const socket = await s.socketOf(s.member);
    const answer = await connectVoice(socket, s.member.token, { callId: lobby, serverId: s.serverId, channelId: lobby });
    expect(answer.event).toBe("VOICE_SERVER_UPDATE");
    expect(answer.payload).toMatchObject({ callId: lobby, endpoint: MEDIA_URL, region: { id: "local", name: "Local" } });
    expect(typeof answer.payload.connectionId).toBe("string");
    const { apiKey, apiSecret } = mediaKeys(s.backend.ctx);
    const claims = await new TokenVerifier(apiKey, apiSecret).verify(answer.payload.token);
    expect(claims.sub).toBe(s.member.id);
    expect(claims.video).toMatchObject({ roomJoin: true, room: `call-${lobby}`, canSubscribe: true, canUpdateOwnMetadata: true });
    expect(claims.video?.canPublishSources).toEqual(expect.arrayContaining(["microphone", "camera", "screen_share", "screen_share_audio"]));
    await expect(new TokenVerifier(apiKey, "another-secret-that-is-long-enough-1234").verify(answer.payload.token)).rejects.toThrow();

    // Without SPEAK the token publishes no microphone.
    const roles = (await s.call("GET", `/servers/${s.serverId}/roles`, s.owner.token)).body;
    const everyone = (roles.roles ?? roles).find((r: { isDefault?: boolean; is_default?: number; name: string }) => r.isDefault || r.is_default === 1 || r.name === "@everyone");
    const perms = BigInt(everyone.permissions) & ~PERMISSIONS.SPEAK;
    expect((await s.call("PUT", `/servers/${s.serverId}/roles/${everyone.id}`, s.owner.token, { permissions: perms.toString() })).status).toBe(200);
    const quiet = await connectVoice(socket, s.member.token, { callId: lobby, serverId: s.serverId });
    const quietClaims = await new TokenVerifier(apiKey, apiSecret).verify(quiet.payload.token);
    expect(quietClaims.video?.canPublishSources).not.toContain("microphone");
    expect(quietClaims.video?.canPublishSources).toContain("camera");
  });

  it("refuses without a media server, without the rights, for a full channel and for an unknown call", async () => {
    const bare = await startBackend();
    const alone = await signedInAccount(client(bare.url));
    const lonely = (await authenticatedSocket(bare.url, alone.login.accessToken)).socket;
    const none = await connectVoice(lonely, alone.login.accessToken, { callId: "anything" });
    expect(none.payload).toMatchObject({ code: "VOICE_NO_SERVER" });

    const s = await voiceServer();
    const lobby = await s.channel("Lobby");
    const booth = await s.channel("Booth");
    await s.call("POST", "/update_channel", s.owner.token, { channelId: booth, serverId: s.serverId, userLimit: 1 });
    const roles = (await s.call("GET", `/servers/${s.serverId}/roles`, s.owner.token)).body;
    const everyone = (roles.roles ?? roles).find((r: { isDefault?: boolean; is_default?: number; name: string }) => r.isDefault || r.is_default === 1 || r.name === "@everyone");
    const ownerSocket = await s.socketOf(s.owner);
    expect((await connectVoice(ownerSocket, s.owner.token, { callId: booth })).event).toBe("VOICE_SERVER_UPDATE");
    await s.call("PUT", `/servers/${s.serverId}/roles/${everyone.id}`, s.owner.token, { permissions: (BigInt(everyone.permissions) & ~PERMISSIONS.CONNECT).toString() });

    const memberSocket = await s.socketOf(s.member);
    const outsiderSocket = await s.socketOf(s.outsider);
    const table: [string, TestSocket, Person, Record<string, unknown>, string][] = [
      ["no CONNECT", memberSocket, s.member, { callId: lobby, serverId: s.serverId }, "VOICE_PERMISSION_DENIED"],
      ["not a member", outsiderSocket, s.outsider, { callId: lobby }, "VOICE_PERMISSION_DENIED"],
      ["a text channel", ownerSocket, s.owner, { callId: s.textId }, "VOICE_PERMISSION_DENIED"],
      ["an unknown call", ownerSocket, s.owner, { callId: "no-such-call" }, "VOICE_INVALID_CALL"],
      ["another server's id", ownerSocket, s.owner, { callId: lobby, serverId: "elsewhere" }, "VOICE_INVALID_CALL"],
    ];
    for (const [name, socket, who, body, code] of table) {
      const answer = await connectVoice(socket, who.token, body);
      expect(answer.event, name).toBe("voiceError");
      expect(answer.payload.code, name).toBe(code);
      expect(answer.payload.token, name).toBeUndefined();
    }
    await s.call("PUT", `/servers/${s.serverId}/roles/${everyone.id}`, s.owner.token, { permissions: everyone.permissions });
    const full = await connectVoice(memberSocket, s.member.token, { callId: booth });
    expect(full.payload.code).toBe("VOICE_CHANNEL_FULL");
  });
});

describe("voice states", () => {
  it("reach the server's members with a rising version; only self flags change; a leave removes them", async () => {
    const s = await voiceServer();
    const lobby = await s.channel("Lobby");
    const watcher = await s.socketOf(s.owner);
    const outsider = await s.socketOf(s.outsider);
    const socket = await s.socketOf(s.member);
    const joined = await connectVoice(socket, s.member.token, { callId: lobby, selfMute: true });
    const first = (await watcher.next("VOICE_STATE_UPDATE")).payload;
    expect(first).toMatchObject({ userId: s.member.id, serverId: s.serverId, channelId: lobby, selfMute: true, serverMute: false });

    const from = watcher.received.length;
    socket.emit("voiceStateUpdate", { jwt: s.member.token, selfMute: false, selfVideo: true, serverMute: true, serverDeaf: true, callId: lobby });
    const second = (await watcher.next("VOICE_STATE_UPDATE", from)).payload;
    expect(second).toMatchObject({ selfMute: false, selfVideo: true, serverMute: false, serverDeaf: false });
    expect(second.version).toBeGreaterThan(first.version);
    expect(second.timestamp).toBeGreaterThanOrEqual(first.timestamp);

    // A sync answers only for the caller's own servers.
    const sync = watcher.received.length;
    watcher.emit("requestVoiceStates", { jwt: s.owner.token, serverId: s.serverId });
    expect((await watcher.next("VOICE_STATE_SYNC", sync)).payload.states[lobby][s.member.id]).toMatchObject({ selfVideo: true });
    expect(await outsider.ask("requestVoiceStates", { jwt: s.outsider.token, serverId: s.serverId })).toMatchObject({ success: false });
    await sleep(50);
    expect(outsider.only("VOICE_STATE_SYNC", "VOICE_STATE_UPDATE")).toEqual([]);

    const left = watcher.received.length;
    socket.emit("voiceDisconnect", { jwt: s.member.token, callId: lobby, connectionId: joined.payload.connectionId });
    expect((await watcher.next("VOICE_STATE_UPDATE", left)).payload).toMatchObject({ userId: s.member.id, channelId: lobby, _remove: true });

    expect(await socket.ask("voiceForceReset", { jwt: s.member.token })).toMatchObject({ success: true, ok: true, cleared: [] });
  });

  it("outlive a dropped socket for the grace time only, unless a new connection took over", async () => {
    const s = await voiceServer({ VELMOR_VOICE_DISCONNECT_GRACE: "200ms" });
    const lobby = await s.channel("Lobby");
    const watcher = await s.socketOf(s.owner);
    const first = await s.socketOf(s.member);
    await connectVoice(first, s.member.token, { callId: lobby });
    first.socket.disconnect();
    const second = await s.socketOf(s.member);
    await connectVoice(second, s.member.token, { callId: lobby });
    await sleep(400);
    expect(watcher.only("VOICE_STATE_UPDATE").filter((r) => r.payload._remove)).toEqual([]);
    second.socket.disconnect();
    const removal = await watcher.next("VOICE_STATE_UPDATE", watcher.received.length, 3000);
    expect(removal.payload).toMatchObject({ userId: s.member.id, _remove: true });
  });
});

describe("the development media relay", () => {
  it("verifies tokens, passes joins and states, keeps one participant per identity, and drops on request", async () => {
    const s = await voiceServer({ VELMOR_MEDIA_URL: "relay" });
    const lobby = await s.channel("Lobby");
    const credentials = async (who: Person) => (await connectVoice(await s.socketOf(who), who.token, { callId: lobby })).payload;
    const mine = await credentials(s.member);
    const theirs = await credentials(s.owner);
    expect(mine.endpoint).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/media-relay$/);
    const relayClient = (token: string) => {
      const socket = connectRelay(mine.endpoint, { transports: ["websocket"], forceNew: true, reconnection: false, auth: { token } });
      const seen: { event: string; payload: Record<string, unknown> }[] = [];
      socket.onAny((event: string, payload: Record<string, unknown>) => seen.push({ event, payload }));
      onTestFinished(() => void socket.disconnect());
      const waitFor = async (event: string) => {
        for (let i = 0; i < 100 && !seen.some((e) => e.event === event); i++) await sleep(20);
        return seen.find((e) => e.event === event)?.payload;
      };
      return { socket, seen, waitFor };
    };

    const forged = relayClient("not-a-token");
    await new Promise((resolve) => forged.socket.on("connect_error", resolve));

    const a = relayClient(mine.token);
    expect(await a.waitFor("welcome")).toEqual({ participants: [] });
    const b = relayClient(theirs.token);
    expect((await b.waitFor("welcome"))?.participants).toEqual([expect.objectContaining({ identity: s.member.id })]);
    expect(await a.waitFor("joined")).toMatchObject({ identity: s.owner.id });
    b.socket.emit("state", { publications: [{ source: "microphone", muted: true }], metadata: "{}" });
    expect(await a.waitFor("state")).toMatchObject({ identity: s.owner.id, publications: [{ source: "microphone", muted: true }] });

    const again = relayClient(mine.token);
    await again.waitFor("welcome");
    expect(await a.waitFor("dropped")).toEqual({ reason: 2 });

    expect((await s.call("POST", "/api/dev/media-relay/drop", s.owner.token, { userId: s.owner.id, reason: 4 })).body).toMatchObject({ dropped: true });
    expect(await b.waitFor("dropped")).toEqual({ reason: 4 });
    expect(await again.waitFor("left")).toMatchObject({ identity: s.owner.id });
  });
});

describe("direct calls", () => {
  it("ring the other user, end on their decline, refuse strangers, blocked and closed callers", async () => {
    const s = await voiceServer();
    const [a, b, c] = [s.owner, s.member, s.outsider];
    await s.call("POST", "/friends/add", a.token, { friendId: b.id, message: "", nonce: "f-1" });
    await s.call("POST", "/friends/requests/accept", b.token, { senderId: a.id, nonce: "f-2" });
    const bSocket = await s.socketOf(b);
    const cSocket = await s.socketOf(c);

    const created = await s.call("POST", "/api/calls-v2", a.token, { callType: "dm", context: { recipientId: b.id }, config: { isVideo: false } });
    expect(created.status).toBe(201);
    const callId: string = created.body.id;
    expect((await bSocket.next("CALL_CREATE")).payload).toMatchObject({ callId, initiatorId: a.id, ringing: [b.id] });
    expect((await s.call("POST", "/api/calls-v2", a.token, { callType: "dm", context: { recipientId: b.id } })).body.id).toBe(callId);

    // The other user's raw socket cannot join it, nor act on it through the routes.
    expect((await connectVoice(cSocket, c.token, { callId })).payload.code).toBe("VOICE_INVALID_CALL");
    expect((await s.call("POST", `/api/calls-v2/${callId}/join`, c.token, {})).status).toBe(404);
    expect((await s.call("POST", `/api/calls-v2/${callId}/cancel`, b.token, {})).status).toBe(403);
    expect((await connectVoice(bSocket, b.token, { callId })).event).toBe("VOICE_SERVER_UPDATE");

    expect((await s.call("POST", `/api/calls-v2/${callId}/decline`, b.token, {})).status).toBe(200);
    expect((await bSocket.next("CALL_ENDED")).payload).toMatchObject({ callId, reason: "all_declined" });
    expect((await s.call("GET", `/api/calls-v2/dm/${b.id}`, a.token)).status).toBe(404);

    // Not a friend (the default permission), "nobody", and a block all refuse.
    expect((await s.call("POST", "/api/calls-v2", c.token, { callType: "dm", context: { recipientId: b.id } })).status).toBe(403);
    await s.call("PUT", "/api/notifications/preferences", b.token, { callPermission: "nobody" });
    expect((await s.call("POST", "/api/calls-v2", a.token, { callType: "dm", context: { recipientId: b.id } })).body).toMatchObject({ error: "CALL_NOT_ALLOWED" });
    await s.call("PUT", "/api/notifications/preferences", b.token, { callPermission: "friends_only" });
    await s.call("POST", "/friends/block", b.token, { userId: a.id });
    expect((await s.call("POST", "/api/calls-v2", a.token, { callType: "dm", context: { recipientId: b.id } })).status).toBe(403);
  });

  it("end a call that rings too long, and tell a signing-in device which calls are open", async () => {
    const s = await voiceServer({ VELMOR_CALL_RING_TIMEOUT: "1s" });
    const [a, b] = [s.owner, s.member];
    await s.call("POST", "/friends/add", a.token, { friendId: b.id, message: "", nonce: "f-1" });
    await s.call("POST", "/friends/requests/accept", b.token, { senderId: a.id, nonce: "f-2" });
    const callId: string = (await s.call("POST", "/api/calls-v2", a.token, { callType: "dm", context: { recipientId: b.id } })).body.id;
    const late = await s.socketOf(b);
    expect((await late.next("CALL_SYNC")).payload.calls).toEqual([expect.objectContaining({ callId, ringing: [b.id] })]);
    expect((await late.next("CALL_ENDED", 0, 3000)).payload).toMatchObject({ callId, reason: "ring_timeout" });
  });
});
