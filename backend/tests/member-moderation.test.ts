import { describe, expect, it } from "vitest";
import { moderationLog, platformReportsAbout } from "../src/domain/memberModeration.js";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { buildServerReady } from "../src/domain/sessionBundle.js";
import { community, type Person } from "./server-fixtures.js";

const bits = (...names: (keyof typeof PERMISSIONS)[]) => Number(names.reduce((set, name) => set | PERMISSIONS[name], 0n));

/** Owner; two additional admins; a moderator (time-outs, nicknames, kicks, bans); two plain members. */
async function staff() {
  const c = await community(5);
  const [admin, admin2, mod, member, target] = c.members as [Person, Person, Person, Person, Person];
  for (const who of [admin, admin2]) await c.call("POST", "/make_admin", c.owner.token, { server_id: c.serverId, member_id: who.id });
  const modRole = (await c.call("POST", `/servers/${c.serverId}/roles`, c.owner.token, {
    name: "Moderator",
    permissions: bits("MODERATE_MEMBERS", "MANAGE_NICKNAMES", "KICK_MEMBERS", "BAN_MEMBERS"),
  })).body.role;
  await c.call("PUT", `/servers/${c.serverId}/members/${mod.id}/roles`, c.owner.token, { roles: [modRole.id] });
  c.events.clear();
  return { ...c, admin, admin2, mod, member, target };
}

describe("member moderation", () => {
  it("replays the card's capability rule as owner, additional admin, moderator and member", async () => {
    const { call, owner, admin, admin2, mod, member, target, serverId: s } = await staff();
    const timeout = (who: Person) => `/api/servers/${s}/members/${who.id}/timeout`;
    const nickname = (who: Person) => `/api/servers/${s}/members/${who.id}/nickname`;
    const ten = { durationSeconds: 600, reason: "" };
    // actor, method, path, body, status
    const table: [string, Person, string, string, unknown, number][] = [
      ["owner times out a member", owner, "PUT", timeout(target), ten, 200],
      ["admin times out a member", admin, "PUT", timeout(target), ten, 200],
      ["moderator times out a member", mod, "PUT", timeout(target), ten, 200],
      ["member times out a member", member, "PUT", timeout(target), ten, 403],
      ["moderator times out the owner", mod, "PUT", timeout(owner), ten, 403],
      ["moderator times out an admin", mod, "PUT", timeout(admin), ten, 403],
      ["owner times out an admin", owner, "PUT", timeout(admin), ten, 403],
      ["admin times out another admin", admin, "PUT", timeout(admin2), ten, 403],
      ["moderator times out themselves", mod, "PUT", timeout(mod), ten, 400],
      ["member lifts a time-out", member, "DELETE", timeout(target), undefined, 403],
      ["moderator lifts a time-out", mod, "DELETE", timeout(target), undefined, 200],
      ["member reads another's time-out", member, "GET", timeout(target), undefined, 403],
      ["member reads their own time-out", member, "GET", timeout(member), undefined, 200],
      ["admin kicks another admin", admin, "POST", "/remove_member", { server_id: s, member_id: admin2.id }, 403],
      ["moderator kicks an admin", mod, "POST", "/remove_member", { server_id: s, user_id: admin.id }, 403],
      ["moderator bans the owner", mod, "POST", "/ban_member", { server_id: s, member_id: owner.id }, 403],
      ["member kicks a member", member, "POST", "/remove_member", { server_id: s, member_id: target.id }, 403],
      ["member renames another", member, "PATCH", nickname(target), { nickname: "x" }, 403],
      ["member renames themselves", member, "PATCH", nickname(member), { nickname: "Me" }, 200],
      ["moderator renames a member", mod, "PATCH", nickname(target), { nickname: "Renamed" }, 200],
      ["moderator renames an admin", mod, "PATCH", nickname(admin), { nickname: "x" }, 403],
      ["admin renames the owner", admin, "PATCH", nickname(owner), { nickname: "x" }, 403],
      ["owner renames an admin", owner, "PATCH", nickname(admin), { nickname: "Boss" }, 200],
      ["a nickname over 32 characters", owner, "PATCH", nickname(admin), { nickname: "x".repeat(33) }, 400],
    ];
    for (const [what, actor, method, path, body, status] of table) {
      const answer = await call(method, path, actor.token, body);
      expect(answer.status, `${what}: ${answer.body?.message}`).toBe(status);
      if (status === 403) expect(answer.body.message, what).toEqual(expect.any(String));
    }
  });

  it("a time-out runs live: events, refused sends and reactions, the session bundle and the log", async () => {
    const { backend, call, events, mod, target, member, serverId, generalId } = await staff();
    const path = `/api/servers/${serverId}/members/${target.id}/timeout`;
    const posted = await call("POST", "/send_message", member.token, { channelId: generalId, serverId, content: "hello" });
    expect(posted.status).toBe(200);

    for (const bad of [{ durationSeconds: 59 }, { durationSeconds: 604_801 }, { durationSeconds: "600" }, { durationSeconds: 600, reason: "r".repeat(513) }]) {
      expect((await call("PUT", path, mod.token, bad)).status, JSON.stringify(bad).slice(0, 60)).toBe(400);
    }
    const put = await call("PUT", path, mod.token, { durationSeconds: 600, reason: "spamming links" });
    expect(put.status).toBe(200);
    const until = Date.parse(put.body.timeoutUntil);
    expect(until).toBeGreaterThan(Date.now() + 590_000);
    expect(events.named("SERVER_MEMBER_UPDATE").map((e) => e.payload)).toEqual([
      { serverId, userId: target.id, event: "timeout_added", timeoutUntil: put.body.timeoutUntil },
    ]);
    expect((await call("GET", path, target.token)).body).toEqual({ timeoutUntil: put.body.timeoutUntil });
    expect(buildServerReady(backend.db, serverId, target.id)!.my_member?.timeoutUntil).toBe(put.body.timeoutUntil);

    const send = await call("POST", "/send_message", target.token, { channelId: generalId, serverId, content: "let me talk" });
    expect([send.status, send.body.type]).toEqual([403, "user_forbidden_timed_out"]);
    const react = await call("POST", "/message_react", target.token, { messageId: posted.body.id, reactionType: "👍" });
    expect([react.status, react.body.type]).toEqual([403, "user_forbidden_timed_out"]);

    events.clear();
    expect((await call("DELETE", path, mod.token)).status).toBe(200);
    expect(events.named("SERVER_MEMBER_UPDATE").map((e) => e.payload.event)).toEqual(["timeout_cleared"]);
    expect((await call("POST", "/send_message", target.token, { channelId: generalId, serverId, content: "thanks" })).status).toBe(200);
    expect(moderationLog(backend.db, serverId).map((row) => [row.action, row.actor_id, row.target_id, row.reason])).toEqual([
      ["timeout_added", mod.id, target.id, "spamming links"],
      ["timeout_cleared", mod.id, target.id, ""],
    ]);
  });

  it("nicknames, own tags and own server avatars send their events; another's avatar and tag stay out of reach", async () => {
    const { backend, call, events, owner, mod, target, serverId } = await staff();
    const now = Date.now();
    backend.db
      .prepare("INSERT INTO server_tags (id, server_id, name, color, emoji, created_at, updated_at) VALUES ('t1', ?, 'Raider', '#ff0000', '', ?, ?)")
      .run(serverId, now, now);
    expect((await call("PATCH", `/api/servers/${serverId}/members/${target.id}/nickname`, mod.token, { nickname: "  Newt  " })).body).toEqual({
      success: true,
      nickname: "Newt",
    });
    expect(events.named("SERVER_MEMBER_NICKNAME_UPDATE").map((e) => e.payload)).toEqual([{ serverId, userId: target.id, nickname: "Newt" }]);

    expect((await call("GET", `/api/servers/${serverId}/tags`, target.token)).body.tags).toEqual([
      { tagId: "t1", name: "Raider", color: "#ff0000", emoji: null, iconUrl: null, position: 0 },
    ]);
    const tagPath = (who: Person) => `/api/servers/${serverId}/members/${who.id}/tag`;
    expect((await call("PUT", tagPath(target), owner.token, { tagId: "t1" })).status).toBe(403);
    expect((await call("PUT", tagPath(target), target.token, { tagId: "nope" })).status).toBe(404);
    expect((await call("PUT", tagPath(target), target.token, { tagId: "t1" })).status).toBe(200);
    expect(buildServerReady(backend.db, serverId, target.id)!.my_member).toMatchObject({ serverTagId: "t1", serverTag: "Raider" });
    expect(events.named("SERVER_MEMBER_SERVER_TAG_UPDATE").at(-1)?.payload).toMatchObject({ userId: target.id, serverTagId: "t1" });
    expect((await call("DELETE", tagPath(target), target.token)).status).toBe(200);

    const avatar = (who: Person) => `/api/servers/${serverId}/members/${who.id}/server-avatar`;
    expect((await call("DELETE", avatar(target), owner.token)).status).toBe(403);
    expect((await call("DELETE", avatar(target), target.token)).status).toBe(200);
    expect(events.named("SERVER_MEMBER_AVATAR_UPDATE").map((e) => e.payload)).toEqual([{ serverId, userId: target.id, avatarUrl: null }]);
  });

  it("friend nicknames are for friends only, and platform reports are checked and stored", async () => {
    const { backend, call, owner, member, target } = await staff();
    expect((await call("PATCH", `/friends/${target.id}/nickname`, member.token, { nickname: "Pal" })).status).toBe(404);
    await call("POST", "/friends/add", member.token, { friendId: target.id });
    await call("POST", "/friends/requests/accept", target.token, { senderId: member.id });
    expect((await call("PATCH", `/friends/${target.id}/nickname`, member.token, { nickname: "Pal" })).status).toBe(200);
    expect((await call("PATCH", `/friends/${target.id}/nickname`, member.token, { nickname: "p".repeat(33) })).status).toBe(400);

    const report = (who: Person, body: Record<string, unknown>) => call("POST", "/api/reports/user", who.token, body);
    expect((await report(member, { targetUserId: member.id, category: "spam" })).status).toBe(400);
    expect((await report(member, { targetUserId: target.id, category: "rudeness" })).status).toBe(400);
    expect((await report(member, { targetUserId: target.id, category: "spam", description: "d".repeat(501) })).status).toBe(400);
    expect((await report(member, { targetUserId: "no-such-user", category: "spam" })).status).toBe(404);
    expect((await report(owner, { targetUserId: target.id, category: "harassment", description: " mean " })).body).toEqual({
      success: true,
      message: "Report submitted. Our team will take a look.",
    });
    expect(platformReportsAbout(backend.db, target.id)).toEqual([{ reporter_id: owner.id, category: "harassment", description: "mean" }]);
  });
});
