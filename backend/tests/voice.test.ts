// Moving members between voice channels: the right in both channels, both channels voice or video
// channels of the server, the member found in the source channel by the voice-state records that
// the development route seeds; and the development member seeder.
import { describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { community } from "./server-fixtures.js";

const channel = async (c: Awaited<ReturnType<typeof community>>, name: string, type: string) => {
  const made = (await c.call("POST", "/create_channel", c.owner.token, { serverId: c.serverId, name, type })).body;
  return (made.channel?.id ?? made.id) as string;
};

describe("moving members between voice channels", () => {
  it("needs MOVE_MEMBERS in both voice channels and the member in the source channel", async () => {
    const c = await community(2, { VELMOR_DEV_MODE: "1" });
    const [mover, sitter] = c.members as [typeof c.owner, typeof c.owner];
    const lobby = await channel(c, "Lobby", "voice");
    const stage = await channel(c, "Stage", "video");
    const seated = await c.call("POST", "/api/dev/voice-states", c.owner.token, { serverId: c.serverId, channelId: lobby, userIds: [sitter.id] });
    expect(seated.status).toBe(200);
    const move = (who: typeof c.owner, from: string, to: string, userId = sitter.id) =>
      c.call("POST", "/move_member", who.token, { server_id: c.serverId, user_id: userId, from_channel_id: from, to_channel_id: to });

    expect((await move(mover, lobby, stage)).status).toBe(403);
    const stranger = await move(c.outsider, lobby, stage);
    expect(stranger.status, JSON.stringify(stranger.body)).toBe(404);
    const role = (await c.call("POST", `/servers/${c.serverId}/roles`, c.owner.token, { name: "Movers", permissions: Number(PERMISSIONS.MOVE_MEMBERS) })).body.role;
    await c.call("PUT", `/servers/${c.serverId}/members/${mover.id}/roles`, c.owner.token, { roles: [role.id] });
    c.events.clear();

    const table: [string, string, string, number][] = [
      ["to a text channel", lobby, c.generalId, 400],
      ["from a channel the member is not in", stage, lobby, 404],
      ["an unknown channel", lobby, "nope", 404],
    ];
    for (const [name, from, to, status] of table) expect((await move(mover, from, to)).status, name).toBe(status);
    expect(c.events.sent).toEqual([]);

    const moved = await move(mover, lobby, stage);
    expect(moved.status).toBe(200);
    expect(c.events.named("VOICE_STATE_UPDATE")[0]).toMatchObject({ userId: `server:${c.serverId}`, payload: { userId: sitter.id, channelId: stage, previousChannelId: lobby } });
    expect((await move(mover, lobby, stage)).status).toBe(404);
  });

  it("seeds members only in development mode and only for a member of the server", async () => {
    const c = await community(0, { VELMOR_DEV_MODE: "1" });
    expect((await c.call("POST", "/api/dev/seed-members", c.outsider.token, { serverId: c.serverId, count: 3 })).status).toBe(404);
    const seeded = await c.call("POST", "/api/dev/seed-members", c.owner.token, { serverId: c.serverId, count: 300 });
    expect(seeded.body.userIds).toHaveLength(300);
    const members = await c.call("GET", `/servers/${c.serverId}/members`, c.owner.token);
    expect(members.body.total).toBe(301);
  });
});
