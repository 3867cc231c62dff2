import { describe, expect, it } from "vitest";
import { DEFAULT_EVERYONE_PERMS } from "../src/domain/permissions.js";
import { buildServerEntries, buildServerReady } from "../src/domain/sessionBundle.js";
import { community, sorted } from "./server-fixtures.js";

describe("servers", () => {
  it("creating one makes the owner a member with @everyone and #general, answered and announced as an entry", async () => {
    const { backend, call, events, person } = await community(0);
    const owner = await person();
    const answer = await call("POST", "/create_server", owner.token, { name: "  Book Club ", description: "Reading", type: "private", nonce: "n-1" });
    expect(answer.status).toBe(200);
    const { server_id: serverId, server_ready: entry } = answer.body;
    expect(answer.body).toMatchObject({ success: true, invite_code: expect.any(String), invite_code_expires: expect.any(String) });
    expect(entry.server).toMatchObject({
      id: serverId,
      name: "Book Club",
      description: "Reading",
      type: "private",
      ownerId: owner.id,
      icon: null,
      memberCount: 1,
      banner: "",
      bannerUrl: "",
      category: "",
      tags: [],
      custom_roles: [],
      member_roles: { [owner.id]: [] },
    });
    expect(entry.channels).toEqual([expect.objectContaining({ name: "general", type: "text", serverId, categoryId: null })]);
    expect(entry.server.defaultChannelId).toBe(entry.channels[0].id);
    expect(entry.permission_seed).toEqual({
      ownerId: owner.id,
      additionalAdmins: [],
      roles: [expect.objectContaining({ id: "@everyone", isDefault: true, permissions: Number(DEFAULT_EVERYONE_PERMS) })],
      myRoleIds: [],
      channelOverwrites: {},
    });
    // The bundle is built from the same data.
    expect(buildServerEntries(backend.db, owner.id)[serverId]).toEqual(entry);
    expect(events.recipients("SERVER_READY")).toEqual([owner.id]);
    expect(events.named("SERVER_CREATE")[0]!.payload.nonce).toBe("n-1");

    for (const [body, field] of [
      [{}, "name"],
      [{ name: "   " }, "name"],
      [{ name: "x".repeat(101) }, "name"],
      [{ name: "ok", type: "secret" }, "type"],
      [{ name: "ok", icon: "javascript:alert(1)" }, "icon"],
    ] as const) {
      const refused = await call("POST", "/create_server", owner.token, body);
      expect(refused.status, JSON.stringify(body)).toBe(400);
      expect(refused.body.message).toContain(field);
    }
  });

  it("joins by invite code or public id, tells the members, and refuses with the type the client explains", async () => {
    const { backend, call, events, owner, members, outsider, serverId, inviteCode, person } = await community(1);
    const [member] = members as [(typeof members)[0]];
    const joined = await call("POST", "/join_server_by_invite", outsider.token, { invite_code: inviteCode, join_type: "invite_code" });
    expect(joined.body).toMatchObject({ success: true, server_id: serverId, server_name: "Guild", screening_required: false });
    expect(joined.body.server_ready.server.memberCount).toBe(3);
    expect(events.recipients("SERVER_MEMBER_ADD")).toEqual(sorted(owner.id, member.id));
    expect(events.recipients("SERVER_READY")).toEqual([outsider.id]);

    const again = await call("POST", "/join_server_by_invite", outsider.token, { invite_code: inviteCode });
    expect(again.body.message).toMatch(/already a member/);

    const stranger = await person();
    const refusals: [unknown, number, string][] = [
      [{ invite_code: "nope" }, 404, "invite_code_not_found"],
      [{ server_id: "404", join_type: "server_id" }, 404, "server_not_found"],
    ];
    backend.db.prepare("UPDATE servers SET type = 'private' WHERE id = ?").run(serverId);
    refusals.push([{ server_id: serverId, join_type: "server_id" }, 403, "server_not_public"]);
    for (const [body, status, type] of refusals) {
      const answer = await call("POST", "/join_server_by_invite", stranger.token, body);
      expect([answer.status, answer.body.type], JSON.stringify(body)).toEqual([status, type]);
    }
    backend.db.prepare("UPDATE servers SET invite_code_expires = 1 WHERE id = ?").run(serverId);
    expect((await call("POST", "/join_server_by_invite", stranger.token, { invite_code: inviteCode })).body.type).toBe("invite_code_expired");

    // A fresh code from someone allowed to invite works again.
    expect((await call("POST", "/refresh_invite_code", member.token, { server_id: serverId })).status).toBe(403);
    const fresh = await call("POST", "/refresh_invite_code", owner.token, { server_id: serverId });
    expect(fresh.body).toMatchObject({ success: true, inviteCode: expect.any(String), inviteLink: expect.stringContaining(fresh.body.inviteCode) });
    expect((await call("GET", `/get_invite_code?server_id=${serverId}`, owner.token)).body).toMatchObject({
      has_invite_code: true,
      invite_code: fresh.body.inviteCode,
      is_expired: false,
    });
    expect((await call("POST", "/join_server_by_invite", stranger.token, { invite_code: fresh.body.inviteCode })).body.success).toBe(true);
  });

  it("updates, leaves and deletes, each announced to exactly the members with the change's nonce", async () => {
    const { backend, call, events, owner, members, outsider, serverId } = await community(2);
    const [a, b] = members as [(typeof members)[0], (typeof members)[0]];

    const updated = await call("POST", "/update_server", owner.token, {
      server_id: serverId,
      name: "Renamed",
      tags: ["books", "books", "chat"],
      icon: "",
      inviteCode: "ignored",
      nonce: "n-up",
    });
    expect(updated.body.server).toMatchObject({ name: "Renamed", tags: ["books", "chat"], icon: null });
    expect(events.recipients("SERVER_UPDATE")).toEqual(sorted(owner.id, a.id, b.id));
    expect(events.named("SERVER_UPDATE").every((s) => s.payload.nonce === "n-up" && s.payload.name === "Renamed")).toBe(true);
    expect((await call("GET", `/get_invite_code?server_id=${serverId}`, owner.token)).body.invite_code).not.toBe("ignored");

    // A change that changes nothing is not announced.
    events.clear();
    await call("POST", "/update_server", owner.token, { server_id: serverId, name: "Renamed" });
    expect(events.named("SERVER_UPDATE")).toEqual([]);

    expect((await call("POST", "/leave_server", owner.token, { server_id: serverId })).body.error).toBe("OWNER_CANNOT_LEAVE");
    expect((await call("POST", "/leave_server", b.token, { server_id: serverId })).body.success).toBe(true);
    expect(events.recipients("SERVER_MEMBER_REMOVE")).toEqual(sorted(owner.id, a.id));
    expect(events.recipients("SERVER_DELETE")).toEqual([b.id]);
    expect(buildServerReady(backend.db, serverId, b.id)).toBeNull();

    events.clear();
    expect((await call("POST", "/delete_server", a.token, { server_id: serverId })).status).toBe(403);
    expect((await call("POST", "/delete_server", outsider.token, { server_id: serverId })).status).toBe(404);
    expect((await call("POST", "/delete_server", owner.token, { server_id: serverId, nonce: "n-del" })).body.success).toBe(true);
    expect(events.recipients("SERVER_DELETE")).toEqual(sorted(owner.id, a.id));
    expect(events.named("SERVER_DELETE")[0]!.payload).toEqual({ id: serverId, serverId, nonce: "n-del" });
    expect((backend.db.prepare("SELECT COUNT(*) AS n FROM channels WHERE server_id = ?").get(serverId) as { n: number }).n).toBe(0);
    expect(buildServerEntries(backend.db, owner.id)).toEqual({});
  });

  it("one server's record: members get it with the member list, others only a public server's card", async () => {
    const { call, owner, members, outsider, serverId } = await community(1);
    const get = (token: string) => call("GET", `/discover/server/${serverId}`, token);
    expect((await get(members[0]!.token)).body).toMatchObject({ id: serverId, ownerId: owner.id, members: [owner.id, members[0]!.id] });
    const card = (await get(outsider.token)).body;
    expect(card).toMatchObject({ id: serverId, name: "Guild", type: "public" });
    expect(card.members).toBeUndefined();
    expect(card.custom_roles).toBeUndefined();
    await call("POST", "/update_server", owner.token, { server_id: serverId, type: "private" });
    expect((await get(outsider.token)).status).toBe(404);
    expect((await get(owner.token)).body).toMatchObject({ type: "private", members: [owner.id, members[0]!.id] });
  });

  it("the small public card: a public server's name and size for anyone, nothing of a private one, even for members", async () => {
    const { call, owner, members, outsider, serverId } = await community(1);
    const card = (token: string) => call("GET", `/api/servers/${serverId}/public`, token);
    const seen = await card(outsider.token);
    expect(seen.body).toEqual({
      success: true,
      server: { id: serverId, name: "Guild", icon: null, summary: expect.anything(), description: expect.any(String), memberCount: 2 },
    });
    // Signed out: an empty token sends no authorisation.
    expect((await card("")).body.server).toMatchObject({ id: serverId, memberCount: 2 });
    await call("POST", "/update_server", owner.token, { server_id: serverId, type: "private" });
    for (const token of [outsider.token, members[0]!.token, owner.token]) expect((await card(token)).status).toBe(404);
    expect((await call("GET", "/api/servers/no-such-server/public", outsider.token)).status).toBe(404);
  });
});
