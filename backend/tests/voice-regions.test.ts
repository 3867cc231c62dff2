// Media regions: the list after authentication, the probe answers with their delays, and the
// reported latencies choosing the region of the user's next call.
import { describe, expect, it } from "vitest";
import { client, signedInAccount, startBackend } from "./helpers.js";
import { authenticatedSocket, sleep } from "./realtime-helpers.js";
import { rest } from "./server-fixtures.js";

describe("voice regions", () => {
  it("names the regions, answers their probes after their delays and places the next call in the fastest", async () => {
    const { url } = await startBackend({ VELMOR_MEDIA_URL: "ws://127.0.0.1:7880", VELMOR_VOICE_REGIONS: "near:0,far:250" });
    const api = client(url);
    const { login } = await signedInAccount(api);
    const token: string = login.accessToken;
    const { socket } = await authenticatedSocket(url, token);
    const regions = (await socket.next("VOICE_REGIONS")).payload.regions as { id: string; pingUrl: string }[];
    expect(regions.map((r) => r.id)).toEqual(["near", "far"]);

    const timed = async (pingUrl: string) => {
      const started = Date.now();
      const response = await fetch(`${pingUrl}?_=x0`);
      expect(response.status).toBe(204);
      return Date.now() - started;
    };
    expect(await timed(regions[1]!.pingUrl)).toBeGreaterThanOrEqual(240);
    expect((await fetch(`${url}/api/voice/regions/nowhere/ping`)).status).toBe(404);

    // A direct call to oneself is not possible: a server voice channel carries the answer.
    const created = await rest(url)("POST", "/create_server", token, { name: "Guild" });
    const serverId: string = created.body.server_id;
    const made = (await rest(url)("POST", "/create_channel", token, { serverId, name: "Lobby", type: "voice" })).body;
    const lobby: string = made.channel?.id ?? made.id;
    const connect = async () => {
      const from = socket.received.length;
      socket.emit("voiceConnect", { jwt: token, callId: lobby, serverId, channelId: lobby });
      return (await socket.next("VOICE_SERVER_UPDATE", from)).payload.region;
    };
    expect(await connect()).toEqual({ id: "local", name: "Local" });
    // Unknown regions and nonsense values are dropped; the fastest kept region wins.
    socket.emit("voiceRegionPings", { jwt: token, pings: { near: 90, far: 40, elsewhere: 1, broken: "fast" } });
    await sleep(100);
    expect(await connect()).toEqual({ id: "far", name: "far" });
    socket.emit("voiceRegionPings", { jwt: token, pings: { near: 12 } });
    await sleep(100);
    expect(await connect()).toEqual({ id: "near", name: "near" });
    // Development mode shows what the back end kept for the user.
    const kept = await api.get(`/api/dev/voice-regions/pings?userId=${encodeURIComponent(login.profile.id)}`);
    expect(kept.body).toEqual({ success: true, pings: { near: 12, far: 40 }, region: { id: "near", name: "near" } });
  });

  it("sends no regions without a configured pair", async () => {
    const { url } = await startBackend({ VELMOR_MEDIA_URL: "ws://127.0.0.1:7880" });
    const { login } = await signedInAccount(client(url));
    const { socket } = await authenticatedSocket(url, login.accessToken);
    await sleep(200);
    expect(socket.names()).not.toContain("VOICE_REGIONS");
  });
});
