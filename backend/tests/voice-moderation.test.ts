// Voice moderation and voice rights on the back end: server mute and deafen need their rights in the
// target's channel (else "adminActionError") and land in the target's voice state; a move tells the
// moved user where to go with its moderator flags; changed voice rights reach the media room (the
// development relay here) and the user, and a lost CONNECT ends the voice state and the room seat.
import { io as connectRelay } from "socket.io-client";
import { describe, expect, it, onTestFinished } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { startBackend } from "./helpers.js";
import { authenticatedSocket, sleep, type TestSocket } from "./realtime-helpers.js";
import { ownerServer, type Person } from "./server-fixtures.js";

async function voiceServer() {
  const { url } = await startBackend({ VELMOR_MEDIA_URL: "relay" });
  const { call, owner, members, serverId } = await ownerServer(url, 2);
  const [moderator, member] = [members[0]!, members[1]!];
  const channel = async (name: string) => {
    const made = (await call("POST", "/create_channel", owner.token, { serverId, name, type: "voice" })).body;
    return (made.channel?.id ?? made.id) as string;
  };
  const roles = (await call("GET", `/servers/${serverId}/roles`, owner.token)).body;
  const everyone = (roles.roles ?? roles).find((r: { isDefault?: boolean; is_default?: number; name: string }) => r.isDefault || r.is_default === 1 || r.name === "@everyone");
  const giveRole = async (who: Person, permissions: bigint) => {
    const role = (await call("POST", `/servers/${serverId}/roles`, owner.token, { name: "mods", permissions: permissions.toString() })).body.role;
    expect((await call("PUT", `/servers/${serverId}/members/${who.id}/roles`, owner.token, { roles: [role.id] })).status).toBe(200);
  };
  const setEveryone = async (permissions: bigint) => {
    expect((await call("PUT", `/servers/${serverId}/roles/${everyone.id}`, owner.token, { permissions: permissions.toString() })).status).toBe(200);
  };
  const socketOf = async (who: Person) => (await authenticatedSocket(url, who.token)).socket;
  /** Joins the channel's voice and its relay room; answers the realtime socket and the room's link. */
  const seat = async (who: Person, channelId: string) => {
    const socket = await socketOf(who);
    const from = socket.received.length;
    socket.emit("voiceConnect", { jwt: who.token, callId: channelId, serverId });
    const answer = await socket.next("VOICE_SERVER_UPDATE", from);
    const room = connectRelay(answer.payload.endpoint, { transports: ["websocket"], forceNew: true, reconnection: false, auth: { token: answer.payload.token } });
    const seen: { event: string; payload: Record<string, unknown> }[] = [];
    room.onAny((event: string, payload: Record<string, unknown>) => seen.push({ event, payload }));
    onTestFinished(() => void room.disconnect());
    const waitFor = async (event: string, match: (p: Record<string, unknown>) => boolean = () => true) => {
      for (let i = 0; i < 200 && !seen.some((e) => e.event === event && match(e.payload)); i++) await sleep(20);
      const found = seen.find((e) => e.event === event && match(e.payload));
      if (!found) throw new Error(`no "${event}" in the relay room; got ${seen.map((e) => e.event).join(", ")}`);
      return found.payload;
    };
    await waitFor("welcome");
    return { socket, room, waitFor };
  };
  return { url, call, owner, moderator, member, serverId, everyone, channel, giveRole, setEveryone, socketOf, seat };
}

/** The next voice-state record of `userId` after `from` that matches. */
async function stateOf(socket: TestSocket, userId: string, from: number, match: (p: Record<string, unknown>) => boolean) {
  for (let i = 0; i < 200; i++) {
    const found = socket.received.slice(from).find((r) => r.event === "VOICE_STATE_UPDATE" && r.payload.userId === userId && match(r.payload));
    if (found) return found.payload;
    await sleep(20);
  }
  throw new Error(`no matching voice state of ${userId}`);
}

describe("server mute and deafen", () => {
  it("need their right in the target's channel, else adminActionError; the flag lands in the target's state and mutes the microphone", async () => {
    const s = await voiceServer();
    const lobby = await s.channel("Lobby");
    const other = await s.channel("Other");
    const target = await s.seat(s.member, lobby);
    target.room.emit("state", { publications: [{ source: "microphone", muted: false }], metadata: "" });
    const mod = await s.socketOf(s.moderator);

    const refusals: [string, string, Record<string, unknown>][] = [
      ["without any right", "serverMuteUser", { targetUserId: s.member.id, serverId: s.serverId, channelId: lobby, muted: true }],
      ["deafen without any right", "serverDeafenUser", { targetUserId: s.member.id, serverId: s.serverId, channelId: lobby, deafened: true }],
    ];
    for (const [, event, body] of refusals) {
      const from = mod.received.length;
      mod.emit(event, { jwt: s.moderator.token, ...body });
      expect((await mod.next("adminActionError", from)).payload).toMatchObject({ event, error: expect.any(String) });
    }

    await s.giveRole(s.moderator, PERMISSIONS.MUTE_MEMBERS);
    const withMute: [string, string, Record<string, unknown>][] = [
      ["deafen with only MUTE_MEMBERS", "serverDeafenUser", { targetUserId: s.member.id, serverId: s.serverId, channelId: lobby, deafened: true }],
      ["a target in another channel", "serverMuteUser", { targetUserId: s.member.id, serverId: s.serverId, channelId: other, muted: true }],
      ["a flag that is not a boolean", "serverMuteUser", { targetUserId: s.member.id, serverId: s.serverId, channelId: lobby, muted: "yes" }],
    ];
    for (const [, event, body] of withMute) {
      const from = mod.received.length;
      mod.emit(event, { jwt: s.moderator.token, ...body });
      expect((await mod.next("adminActionError", from)).payload).toMatchObject({ event });
    }

    const from = target.socket.received.length;
    mod.emit("serverMuteUser", { jwt: s.moderator.token, targetUserId: s.member.id, serverId: s.serverId, channelId: lobby, muted: true });
    expect(await stateOf(target.socket, s.member.id, from, (p) => p.serverMute === true)).toMatchObject({ serverMute: true, serverDeaf: false, isMuted: true, channelId: lobby });
    expect(await target.waitFor("mutePublication")).toEqual({ source: "microphone", muted: true });

    // MANAGE_CHANNELS deafens too.
    await s.giveRole(s.moderator, PERMISSIONS.MANAGE_CHANNELS);
    const later = target.socket.received.length;
    mod.emit("serverDeafenUser", { jwt: s.moderator.token, targetUserId: s.member.id, serverId: s.serverId, channelId: lobby, deafened: true });
    expect(await stateOf(target.socket, s.member.id, later, (p) => p.serverDeaf === true)).toMatchObject({ serverMute: true, serverDeaf: true });
  });
});

describe("moving a member", () => {
  it("sends the moved user VOICE_CHANNEL_MOVE with its server mute and deafen", async () => {
    const s = await voiceServer();
    const lobby = await s.channel("Lobby");
    const stage = await s.channel("Stage");
    const target = await s.seat(s.member, lobby);
    await s.giveRole(s.moderator, PERMISSIONS.MUTE_MEMBERS | PERMISSIONS.MOVE_MEMBERS);
    const mod = await s.socketOf(s.moderator);
    const from = target.socket.received.length;
    mod.emit("serverMuteUser", { jwt: s.moderator.token, targetUserId: s.member.id, serverId: s.serverId, channelId: lobby, muted: true });
    await stateOf(target.socket, s.member.id, from, (p) => p.serverMute === true);

    const moved = await s.call("POST", "/move_member", s.moderator.token, { server_id: s.serverId, user_id: s.member.id, from_channel_id: lobby, to_channel_id: stage });
    expect(moved.status).toBe(200);
    expect((await target.socket.next("VOICE_CHANNEL_MOVE", from)).payload).toMatchObject({
      serverId: s.serverId,
      fromChannelId: lobby,
      fromCallId: lobby,
      toChannelId: stage,
      toCallId: stage,
      toChannelName: "Stage",
      serverMute: true,
      serverDeaf: false,
    });
  });
});

describe("voice rights during a call", () => {
  it("a taken SPEAK updates the room's grants and tells the user; a lost CONNECT ends the state and the seat", async () => {
    const s = await voiceServer();
    const lobby = await s.channel("Lobby");
    const watcher = await s.seat(s.owner, lobby);
    const target = await s.seat(s.member, lobby);
    target.room.emit("state", { publications: [{ source: "microphone", muted: false }], metadata: "" });
    await watcher.waitFor("state", (p) => Array.isArray(p.publications) && p.publications.length === 1);

    const base = BigInt(s.everyone.permissions);
    const from = target.socket.received.length;
    await s.setEveryone(base & ~PERMISSIONS.SPEAK);
    expect((await target.socket.next("CALL_PERMISSION_UPDATE", from)).payload).toMatchObject({ serverId: s.serverId, channelId: lobby, callId: lobby, canSpeak: false, canVideo: true, canScreen: true });
    const grants = await target.waitFor("permissions");
    expect(grants.canPublishSources).not.toContain("microphone");
    // The room stops carrying the microphone and refuses it from now on.
    await watcher.waitFor("state", (p) => p.identity === s.member.id && Array.isArray(p.publications) && p.publications.length === 0);
    target.room.emit("state", { publications: [{ source: "microphone", muted: false }, { source: "camera", muted: false }], metadata: "" });
    await watcher.waitFor("state", (p) => Array.isArray(p.publications) && p.publications.length === 1 && (p.publications[0] as { source: string }).source === "camera");

    // A change that leaves the voice rights as they were sends nothing.
    const quiet = target.socket.received.length;
    await s.call("POST", `/servers/${s.serverId}/roles`, s.owner.token, { name: "unrelated", permissions: "0" });
    await sleep(200);
    expect(target.socket.received.slice(quiet).filter((r) => r.event === "CALL_PERMISSION_UPDATE")).toEqual([]);

    const gone = watcher.socket.received.length;
    await s.setEveryone(base & ~PERMISSIONS.SPEAK & ~PERMISSIONS.CONNECT);
    expect(await target.waitFor("dropped")).toEqual({ reason: 4 });
    expect(await stateOf(watcher.socket, s.member.id, gone, (p) => p._remove === true)).toMatchObject({ channelId: lobby });
  });
});

describe("a direct call's voice states", () => {
  it("end with the call, so neither user stays listed in it", async () => {
    const s = await voiceServer();
    const [a, b] = [s.owner, s.member];
    await s.call("POST", "/friends/add", a.token, { friendId: b.id, message: "", nonce: "f-1" });
    await s.call("POST", "/friends/requests/accept", b.token, { senderId: a.id, nonce: "f-2" });
    const created = await s.call("POST", "/api/calls-v2", a.token, { callType: "dm", context: { recipientId: b.id }, config: { isVideo: false } });
    const callId: string = created.body.id;
    const aSocket = await s.socketOf(a);
    const bSocket = await s.socketOf(b);
    for (const [socket, who] of [[aSocket, a], [bSocket, b]] as const) {
      const from = socket.received.length;
      socket.emit("voiceConnect", { jwt: who.token, callId });
      await socket.next("VOICE_SERVER_UPDATE", from);
    }
    await stateOf(bSocket, a.id, 0, (p) => p.callId === callId && p._remove !== true);

    const from = bSocket.received.length;
    expect((await s.call("POST", `/api/calls-v2/${callId}/end`, a.token, {})).status).toBe(200);
    await bSocket.next("CALL_ENDED", from);
    for (const userId of [a.id, b.id]) expect(await stateOf(bSocket, userId, from, (p) => p._remove === true)).toMatchObject({ callId });
    // The ended call's states are gone: a later leave finds nothing to remove.
    const later = bSocket.received.length;
    aSocket.emit("voiceDisconnect", { jwt: a.token, callId });
    await sleep(200);
    expect(bSocket.received.slice(later).filter((r) => r.event === "VOICE_STATE_UPDATE")).toEqual([]);
  });
});
