import { describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { buildServerReady } from "../src/domain/sessionBundle.js";
import { community, sorted, type Person } from "./server-fixtures.js";

const bits = (...names: (keyof typeof PERMISSIONS)[]) => Number(names.reduce((set, name) => set | PERMISSIONS[name], 0n));

/** Owner; Mod (manages roles, channels, kicks, bans) above Low; Senior above Mod; a plain member. */
async function hierarchy() {
  const c = await community(3);
  const [mod, senior, plain] = c.members as [Person, Person, Person];
  const roles = `/servers/${c.serverId}/roles`;
  // New roles start at the bottom, so the last one made is the lowest.
  const senior_ = (await c.call("POST", roles, c.owner.token, { name: "Senior" })).body.role;
  const mod_ = (await c.call("POST", roles, c.owner.token, {
    name: "Mod",
    permissions: bits("MANAGE_ROLES", "MANAGE_CHANNELS", "KICK_MEMBERS", "BAN_MEMBERS"),
  })).body.role;
  const low = (await c.call("POST", roles, c.owner.token, { name: "Low", color: "#112233" })).body.role;
  await c.call("PUT", `/servers/${c.serverId}/members/${mod.id}/roles`, c.owner.token, { roles: [mod_.id] });
  await c.call("PUT", `/servers/${c.serverId}/members/${senior.id}/roles`, c.owner.token, { roles: [senior_.id] });
  c.events.clear();
  return { ...c, mod, senior, plain, roleIds: { senior: senior_.id as string, mod: mod_.id as string, low: low.id as string } };
}

describe("rights", () => {
  it("every change is refused to a member without the right (403) and to a non-member (404), changing nothing", async () => {
    const { backend, call, events, owner, plain, outsider, serverId, generalId, roleIds } = await hierarchy();
    const category = (await call("POST", `/api/servers/${serverId}/categories`, owner.token, { name: "Cat" })).body.category.id;
    const webhook = (await call("POST", `/api/servers/${serverId}/webhooks`, owner.token, { name: "Hook", channelId: generalId })).body.webhook;
    const [voiceA, voiceB] = [
      (await call("POST", "/create_channel", owner.token, { serverId, name: "Lounge", type: "voice" })).body.channel.id,
      (await call("POST", "/create_channel", owner.token, { serverId, name: "Stage", type: "voice" })).body.channel.id,
    ];
    const before = buildServerReady(backend.db, serverId, owner.id);
    events.clear();
    const s = serverId;
    const table: [string, string, unknown?][] = [
      ["POST", "/update_server", { server_id: s, name: "Taken" }],
      ["POST", "/delete_server", { server_id: s }],
      ["GET", `/get_invite_code?server_id=${s}`],
      ["POST", "/refresh_invite_code", { server_id: s }],
      ["POST", "/create_channel", { serverId: s, name: "x", type: "text" }],
      ["POST", "/update_channel", { serverId: s, channelId: generalId, name: "x" }],
      ["POST", "/delete_channel", { serverId: s, channelId: generalId }],
      ["POST", `/api/servers/${s}/categories`, { name: "x" }],
      ["PUT", `/api/servers/${s}/categories/${category}`, { name: "x" }],
      ["DELETE", `/api/servers/${s}/categories/${category}`, {}],
      ["PUT", `/api/servers/${s}/categories/${category}/permissions`, { permission_overrides: [] }],
      ["POST", `/channels/${generalId}/permissions`, { permission_overrides: [] }],
      ["POST", `/channels/${generalId}/permissions/sync`],
      ["PUT", `/channels/${generalId}/permissions/user/${plain.id}`, { allow: 1, deny: 0 }],
      ["PUT", `/channels/${generalId}/permissions/role/@everyone`, { allow: 0, deny: 1 }],
      ["POST", `/servers/${s}/roles`, { name: "x" }],
      ["PUT", `/servers/${s}/roles/${roleIds.low}`, { name: "x" }],
      ["PUT", `/servers/${s}/roles/@everyone`, { permissions: 0 }],
      ["DELETE", `/servers/${s}/roles/${roleIds.low}`],
      ["PUT", `/servers/${s}/roles/positions`, { positions: [{ roleId: roleIds.low, position: 9 }] }],
      ["PUT", `/servers/${s}/members/${plain.id}/roles`, { roles: [roleIds.low] }],
      ["POST", `/servers/${s}/fix-member-roles`],
      ["POST", "/remove_member", { server_id: s, user_id: owner.id }],
      ["POST", "/ban_member", { server_id: s, member_id: owner.id }],
      ["POST", "/unban_member", { server_id: s, user_id: owner.id }],
      ["POST", "/make_admin", { server_id: s, member_id: plain.id }],
      ["POST", "/remove_admin", { server_id: s, admin_id: plain.id }],
      ["GET", `/api/servers/${s}/audit-log`],
      ["GET", `/api/servers/${s}/automod`],
      ["PUT", `/api/servers/${s}/automod`, { enabled: true, blocked_words: ["x"] }],
      ["GET", `/api/servers/${s}/automod/logs`],
      ["GET", `/api/servers/${s}/reports`],
      ["POST", `/api/servers/${s}/reports/1/resolve`, { action: "dismiss" }],
      ["POST", "/update_server", { server_id: s, lockdownUntilSeconds: 600 }],
      ["GET", `/api/servers/${s}/screening/pending`],
      ["POST", `/api/servers/${s}/screening/approve`, { userId: plain.id }],
      ["PUT", `/api/servers/${s}/channels/reorder`, { channelId: generalId, newCategoryId: category, newPosition: 0 }],
      ["PUT", `/api/servers/${s}/categories/reorder`, { categoryOrders: [{ categoryId: category, position: 3 }] }],
      ["PUT", `/api/admin/notifications/server/${s}/defaults`, { defaultLevel: "all" }],
      ["PATCH", `/api/servers/${s}/members/${owner.id}/nickname`, { nickname: "x" }],
      ["GET", `/api/servers/${s}/members/${owner.id}/timeout`],
      ["PUT", `/api/servers/${s}/members/${owner.id}/timeout`, { durationSeconds: 600 }],
      ["DELETE", `/api/servers/${s}/members/${owner.id}/timeout`],
      ["DELETE", `/api/servers/${s}/members/${owner.id}/server-avatar`],
      ["PUT", `/api/servers/${s}/members/${owner.id}/tag`, { tagId: "x" }],
      ["DELETE", `/api/servers/${s}/members/${owner.id}/tag`],
      ["POST", `/api/servers/${s}/verification/request`, { reason: "We are the real workshop." }],
      ["GET", `/api/servers/${s}/webhooks`],
      ["POST", `/api/servers/${s}/webhooks`, { name: "x", channelId: generalId }],
      ["PATCH", `/api/servers/${s}/webhooks/${webhook.webhookId}`, { name: "x" }],
      ["DELETE", `/api/servers/${s}/webhooks/${webhook.webhookId}`],
      ["POST", `/api/servers/${s}/emojis`, {}],
      ["DELETE", `/api/servers/${s}/emojis/1`],
      ["POST", `/api/servers/${s}/stickers`, {}],
      ["DELETE", `/api/servers/${s}/stickers/1`],
      ["GET", `/v1/bots/${s}/bots`],
      ["POST", `/v1/bots/${s}/invite`, { botUserId: owner.id, grantedPermissions: 0 }],
      ["POST", `/v1/bots/${s}/invite/token`, { token: "vbdt_x", grantedPermissions: 0, acknowledgeRisk: true }],
      ["POST", `/v1/bots/${s}/bots/${owner.id}/remove`],
      ["POST", "/move_member", { server_id: s, user_id: owner.id, from_channel_id: voiceA, to_channel_id: voiceB }],
      ["PUT", `/api/servers/${s}/customization`, { sidebar_bg_gradient: "linear-gradient(135deg, url(http://127.0.0.1:9/x), #000)" }],
      ["POST", `/api/servers/${s}/tags`, { name: "VIP", color: "#dc4a50" }],
      ["PATCH", `/api/servers/${s}/tags/1`, {}],
      ["DELETE", `/api/servers/${s}/tags/1`],
    ];
    for (const [method, path, body] of table) {
      const asMember = await call(method, path, plain.token, body);
      expect(asMember.status, `${method} ${path} as a member`).toBe(403);
      expect(asMember.body.message).toEqual(expect.any(String));
      const asStranger = await call(method, path, outsider.token, body);
      expect(asStranger.status, `${method} ${path} as a stranger`).toBe(404);
    }
    expect(buildServerReady(backend.db, serverId, owner.id)).toEqual(before);
    expect(events.sent).toEqual([]);
    expect((await call("GET", `/api/servers/${s}/webhooks`, owner.token)).body.webhooks).toEqual([webhook]);
    // Reading is for members only.
    for (const path of [
      `/servers/${s}/roles`,
      `/servers/${s}/members`,
      `/servers/${s}/channels`,
      `/channels/${generalId}/permissions`,
      `/api/servers/${s}/emojis`,
      `/api/servers/${s}/stickers`,
      `/api/servers/${s}/customization`,
      `/api/servers/${s}/tags`,
    ]) {
      expect((await call("GET", path, plain.token)).status, path).toBe(200);
      expect((await call("GET", path, outsider.token)).status, path).toBe(404);
    }
  });

  it("roles are managed only below one's highest role, granting only what one holds", async () => {
    const { call, mod, senior, plain, serverId, roleIds } = await hierarchy();
    const roles = `/servers/${serverId}/roles`;
    const members = `/servers/${serverId}/members`;
    const cases: [string, string, unknown, number][] = [
      ["PUT", `${roles}/${roleIds.senior}`, { name: "Mine now" }, 403],
      ["PUT", `${roles}/${roleIds.mod}`, { permissions: bits("ADMINISTRATOR") }, 403],
      ["PUT", `${roles}/${roleIds.low}`, { permissions: bits("ADMINISTRATOR") }, 403],
      ["POST", roles, { name: "Sneaky", permissions: bits("MANAGE_SERVER") }, 403],
      ["DELETE", `${roles}/${roleIds.senior}`, undefined, 403],
      ["PUT", `${roles}/positions`, { positions: [{ roleId: roleIds.low, position: 3 }] }, 403],
      ["PUT", `${members}/${senior.id}/roles`, { roles: [roleIds.low] }, 403],
      ["PUT", `${members}/${mod.id}/roles`, { roles: [roleIds.mod, roleIds.senior] }, 403],
      ["POST", roles, { name: "Crown", permissions: bits("ADMINISTRATOR") }, 403],
      ["PUT", `${roles}/server_owner`, { name: "x" }, 400],
      ["DELETE", `${roles}/@everyone`, undefined, 400],
      ["PUT", `${members}/${plain.id}/roles`, { roles: ["no-such-role"] }, 400],
      // Within reach: a lower role, bits the moderator holds, members below, and oneself.
      ["PUT", `${roles}/${roleIds.low}`, { name: "Helper", permissions: bits("KICK_MEMBERS") }, 200],
      ["POST", roles, { name: "Greeter", permissions: bits("MANAGE_CHANNELS") }, 201],
      ["PUT", `${members}/${plain.id}/roles`, { roles: [roleIds.low] }, 200],
      ["PUT", `${members}/${mod.id}/roles`, { roles: [roleIds.mod, roleIds.low] }, 200],
      ["PUT", `${roles}/@everyone`, { permissions: bits("VIEW_CHANNELS", "SEND_MESSAGES") }, 200],
    ];
    for (const [method, path, body, status] of cases) {
      const answer = await call(method, path, mod.token, body);
      expect(answer.status, `${method} ${path} ${JSON.stringify(body)}: ${answer.body?.message}`).toBe(status);
    }
    const list = (await call("GET", roles, plain.token)).body.roles;
    expect(list.map((r: { name: string }) => r.name)).toEqual(["Server Owner", "Server Admin", "Senior", "Mod", "Helper", "Greeter", "@everyone"]);
    // The refused changes stored nothing: no editable role gained the administrator bit, Mod kept its set.
    const administrator = BigInt(bits("ADMINISTRATOR"));
    expect(list.filter((r: { is_system: boolean; permissions: number }) => !r.is_system && (BigInt(r.permissions) & administrator) !== 0n)).toEqual([]);
    expect(list.find((r: { id: string }) => r.id === roleIds.mod).permissions).toBe(bits("MANAGE_ROLES", "MANAGE_CHANNELS", "KICK_MEMBERS", "BAN_MEMBERS"));
    expect(list.find((r: { id: string }) => r.id === roleIds.low)).toMatchObject({ member_count: 2, permissions: bits("KICK_MEMBERS"), is_system: false });
    expect(list.at(-1)).toMatchObject({ is_default: true, member_count: 4 });
    const holders = (await call("GET", `${roles}/${roleIds.low}/members?search=`, plain.token)).body;
    expect(holders.total).toBe(2);
    expect(holders.members.map((m: { id: string }) => m.id).sort()).toEqual(sorted(mod.id, plain.id));
    expect((await call("GET", `${roles}/everyone/members?limit=1`, plain.token)).body).toMatchObject({ total: 4, members: [expect.any(Object)] });
  });

  it("role changes reach every member with their own role ids, and deleting a role removes its overwrites", async () => {
    const { call, events, owner, mod, plain, serverId, generalId, roleIds } = await hierarchy();
    await call("PUT", `/servers/${serverId}/members/${plain.id}/roles`, owner.token, { roles: [roleIds.low] });
    const updates = events.named("PERMISSION_UPDATE");
    expect(updates.map((u) => u.userId).length).toBe(4);
    for (const update of updates) {
      expect(update.payload).toMatchObject({ serverId, affectedUserId: plain.id, affectedUserRoleIds: [roleIds.low] });
      expect(update.payload.myRoleIds).toEqual(update.userId === plain.id ? [roleIds.low] : update.userId === mod.id ? [roleIds.mod] : update.userId === owner.id ? [] : [roleIds.senior]);
    }

    await call("PUT", `/channels/${generalId}/permissions/role/${roleIds.low}`, owner.token, { allow: ["ATTACH_FILES"] });
    events.clear();
    expect((await call("DELETE", `/servers/${serverId}/roles/${roleIds.low}`, owner.token)).body.success).toBe(true);
    expect((await call("GET", `/channels/${generalId}/permissions`, plain.token)).body.permission_overrides).toEqual([]);
    const sent = events.named("PERMISSION_UPDATE");
    expect(sent.map((u) => u.userId).sort()).toHaveLength(4);
    expect(sent.every((u) => !u.payload.seed.roles.some((r: { id: string }) => r.id === roleIds.low))).toBe(true);
    expect(sent.find((u) => u.userId === plain.id)!.payload.myRoleIds).toEqual([]);
  });

  it("kicks and bans need the right and a lower target, tell the target and the rest, and keep a banned user out", async () => {
    const { call, events, owner, mod, senior, plain, outsider, serverId, inviteCode } = await hierarchy();
    const refused: [string, Record<string, unknown>, number][] = [
      ["/remove_member", { server_id: serverId, user_id: senior.id }, 403],
      ["/remove_member", { server_id: serverId, member_id: owner.id }, 403],
      ["/remove_member", { server_id: serverId, user_id: mod.id }, 400],
      ["/remove_member", { server_id: serverId, user_id: outsider.id }, 404],
      ["/ban_member", { server_id: serverId, user_id: senior.id }, 403],
      ["/ban_member", { server_id: serverId, user_id: "no-such-user" }, 404],
      ["/unban_member", { server_id: serverId, user_id: plain.id }, 404],
    ];
    for (const [path, body, status] of refused) {
      expect((await call("POST", path, mod.token, body)).status, `${path} ${JSON.stringify(body)}`).toBe(status);
    }

    expect((await call("POST", "/remove_member", mod.token, { server_id: serverId, member_id: plain.id })).body).toEqual({
      success: true,
      message: "Member removed successfully",
    });
    expect(events.named("SERVER_MEMBER_KICK")).toEqual([
      { userId: plain.id, event: "SERVER_MEMBER_KICK", payload: { userId: plain.id, serverId, serverName: "Guild" } },
    ]);
    expect(events.recipients("SERVER_MEMBER_REMOVE")).toEqual(sorted(owner.id, mod.id, senior.id));
    expect((await call("GET", `/servers/${serverId}/channels`, plain.token)).status).toBe(404);
    expect((await call("POST", "/join_server_by_invite", plain.token, { invite_code: inviteCode })).body.success).toBe(true);

    events.clear();
    expect((await call("POST", "/ban_member", mod.token, { server_id: serverId, user_id: plain.id, reason: "spam" })).body.success).toBe(true);
    expect(events.recipients("SERVER_MEMBER_BAN")).toEqual([plain.id]);
    expect((await call("POST", "/join_server_by_invite", plain.token, { invite_code: inviteCode })).body.type).toBe("user_banned");
    // Someone who never joined can be banned ahead.
    expect((await call("POST", "/ban_member", mod.token, { server_id: serverId, user_id: outsider.id })).status).toBe(200);
    expect((await call("POST", "/join_server_by_invite", outsider.token, { invite_code: inviteCode })).status).toBe(403);
    expect((await call("POST", "/unban_member", mod.token, { server_id: serverId, member_id: plain.id })).body.message).toBe("User unbanned successfully");
    expect((await call("POST", "/join_server_by_invite", plain.token, { invite_code: inviteCode })).body.success).toBe(true);
  });

  it("overwrites change only the permissions the changer holds there", async () => {
    const { call, mod, serverId, generalId } = await hierarchy();
    const path = `/channels/${generalId}/permissions`;
    const attempt = (allow: number, deny: number) =>
      call("POST", path, mod.token, { permission_overrides: [{ target_type: "role", target_id: "@everyone", allow, deny }] });
    expect((await attempt(bits("MENTION_EVERYONE"), 0)).status).toBe(403);
    expect((await attempt(0, bits("ADMINISTRATOR"))).status).toBe(403);
    expect((await attempt(bits("SEND_MESSAGES"), bits("SEND_MESSAGES"))).status).toBe(400);
    // The refused lists stored nothing.
    expect((await call("GET", path, mod.token)).body.permission_overrides).toEqual([]);
    // Pinning comes with managing channels, so the moderator may set it.
    const fine = await attempt(bits("PIN_MESSAGES"), bits("SEND_MESSAGES"));
    expect(fine.status).toBe(200);
    expect(fine.body.permission_overrides).toEqual([
      { target_type: "role", target_id: "@everyone", allow: bits("PIN_MESSAGES"), deny: bits("SEND_MESSAGES") },
    ]);
    const unknown = await call("POST", path, mod.token, { permission_overrides: [{ target_type: "role", target_id: "ghost", allow: 0, deny: 1 }] });
    expect([unknown.status, unknown.body.error]).toEqual([400, "UNKNOWN_ROLE"]);
    expect((await call("PUT", `${path}/role/@everyone`, mod.token, { allow: 2 ** 50 })).status).toBe(400);
    expect((await call("GET", `/servers/${serverId}/channels`, mod.token)).status).toBe(200);
  });

  it("only the owner names additional admins, who then stand above every role", async () => {
    const { call, events, owner, mod, senior, serverId } = await hierarchy();
    expect((await call("POST", "/make_admin", mod.token, { server_id: serverId, member_id: senior.id })).status).toBe(403);
    expect((await call("POST", "/make_admin", owner.token, { server_id: serverId, member_id: owner.id })).status).toBe(409);
    expect((await call("POST", "/make_admin", owner.token, { server_id: serverId, member_id: mod.id })).body.success).toBe(true);
    expect(events.named("PERMISSION_UPDATE").every((u) => u.payload.seed.additionalAdmins.includes(mod.id))).toBe(true);
    expect(events.recipients("SERVER_UPDATE", (p) => p.additional_admins.includes(mod.id))).toHaveLength(4);
    expect((await call("POST", "/make_admin", owner.token, { server_id: serverId, member_id: mod.id })).status).toBe(409);
    // Now above Senior, whom the moderator's role could not touch before.
    expect((await call("POST", "/remove_member", mod.token, { server_id: serverId, user_id: senior.id })).status).toBe(200);
    expect((await call("POST", "/remove_admin", owner.token, { server_id: serverId, admin_id: mod.id })).body.success).toBe(true);
    expect((await call("POST", "/remove_admin", owner.token, { server_id: serverId, admin_id: mod.id })).status).toBe(404);
  });

  it("calendar events are changed only by their creator or an editor, and not at all by strangers", async () => {
    const { call, events, owner, mod, plain, outsider, serverId } = await hierarchy();
    const channelId = (await call("POST", "/create_channel", owner.token, { serverId, name: "events", type: "calendar" })).body.channel.id;
    const start = "2026-05-01T18:00:00.000Z";
    const made = await call("POST", "/calendar/create", owner.token, { serverId, channelId, title: "Meet", startTime: start, endTime: start });
    const id: string = made.body.event.id;
    await call("POST", `/calendar/${id}/participants/add`, owner.token, { userId: mod.id });
    const stored = async () => (await call("GET", `/calendar/${id}`, owner.token)).body.event;
    const before = await stored();
    events.clear();
    const table: [string, unknown][] = [
      ["/calendar/create", { serverId, channelId, title: "x", startTime: start }],
      ["/calendar/update", { eventId: id, title: "Taken" }],
      ["/calendar/delete", { eventId: id }],
      [`/calendar/${id}/participants/add`, { userId: plain.id }],
      [`/calendar/${id}/participants/remove`, { userId: mod.id }],
    ];
    for (const [path, body] of table) {
      const asMember = await call("POST", path, plain.token, body);
      expect(asMember.status, `${path} as a member`).toBe(403);
      expect(asMember.body.message).toEqual(expect.any(String));
      expect((await call("POST", path, outsider.token, body)).status, `${path} as a stranger`).toBe(404);
    }
    // Strangers neither take part nor read.
    for (const path of ["join", "leave"]) expect((await call("POST", `/calendar/${id}/${path}`, outsider.token)).status, path).toBe(404);
    expect((await call("POST", `/calendar/${id}/rsvp`, outsider.token, { status: "accepted" })).status).toBe(404);
    expect((await call("GET", `/calendar/${id}/participants`, outsider.token)).status).toBe(404);
    expect((await call("GET", `/calendar/list?serverId=${serverId}`, outsider.token)).status).toBe(404);
    expect(await stored()).toEqual(before);
    expect(events.sent).toEqual([]);
  });
});

describe("task rights", () => {
  it("reading needs READ_TASKS, creating CREATE_TASKS and every other change MANAGE_TASKS; refusals change nothing", async () => {
    const { call, events, owner, members, outsider, serverId } = await community(2);
    const [plain, hidden] = members as [Person, Person];
    const channelId: string = (await call("POST", "/create_channel", owner.token, { serverId, name: "work", type: "tasks" })).body.channel.id;
    await call("PUT", `/channels/${channelId}/permissions/user/${hidden.id}`, owner.token, { allow: 0, deny: String(PERMISSIONS.VIEW_CHANNELS) });
    const task = (await call("POST", "/tasks/create", owner.token, { title: "Mine", serverId, channelId })).body.task;
    const property = (await call("POST", `/api/v2/channels/${channelId}/task-properties`, owner.token, { type: "text", name: "Note" })).body.property;
    events.clear();
    const changes: [string, string, unknown?][] = [
      ["POST", "/tasks/create", { title: "x", serverId, channelId }],
      ["POST", "/tasks/update", { taskId: task.id, title: "Taken" }],
      ["POST", "/tasks/delete", { taskId: task.id }],
      ["POST", `/api/v2/tasks/${task.id}/move`, { afterId: "", beforeId: "" }],
      ["POST", `/api/v2/channels/${channelId}/task-properties`, { type: "text", name: "x" }],
      ["PUT", `/api/v2/tasks/${task.id}/values/${property.id}`, { value: "x" }],
      ["PUT", `/api/v2/tasks/${task.id}/doc`, { ydoc: "AAA=" }],
    ];
    for (const [method, path, body] of changes) {
      // A plain member may read but not create or change (creating needs CREATE_TASKS).
      expect((await call(method, path, plain.token, body)).status, `${method} ${path}`).toBe(403);
      for (const who of [hidden, outsider]) expect((await call(method, path, who.token, body)).status, `${method} ${path}`).toBe(404);
    }
    const reads: [string, string, unknown?][] = [
      ["GET", `/api/tasks/${serverId}?channelId=${channelId}`],
      ["GET", `/api/v2/channels/${channelId}/task-schema`],
      ["POST", `/api/v2/channels/${channelId}/task-values`, { taskIds: [task.id] }],
      ["GET", `/api/v2/tasks/${task.id}/doc`],
    ];
    for (const [method, path, body] of reads) {
      expect((await call(method, path, plain.token, body)).status, path).toBe(200);
      for (const who of [hidden, outsider]) expect((await call(method, path, who.token, body)).status, path).toBe(404);
    }
    // Without a channel, a member sees only the channels they may read.
    expect((await call("GET", `/api/tasks/${serverId}`, hidden.token)).body.total).toBe(0);
    expect(events.sent).toEqual([]);
    const after = await call("GET", `/api/tasks/${serverId}?channelId=${channelId}`, owner.token);
    expect(after.body.tasks).toMatchObject([{ id: task.id, title: "Mine", position: task.position }]);
  });

  it("a thread from a message needs the manage-channels right, which the administrator right implies", async () => {
    const c = await community(2);
    const [plain, admin] = c.members as [Person, Person];
    const said = (await c.call("POST", "/send_message", plain.token, { channelId: c.generalId, serverId: c.serverId, content: "Topic" })).body;
    const path = `/api/threads/${c.serverId}/${c.generalId}/messages/${said.id}/thread`;
    const role = (await c.call("POST", `/servers/${c.serverId}/roles`, c.owner.token, { name: "Admin", permissions: bits("ADMINISTRATOR") })).body.role;
    await c.call("PUT", `/servers/${c.serverId}/members/${admin.id}/roles`, c.owner.token, { roles: [role.id] });
    c.events.clear();
    expect((await c.call("POST", path, plain.token, { title: "Mine" })).status).toBe(403);
    expect((await c.call("POST", path, c.outsider.token, { title: "Mine" })).status).toBe(404);
    expect(c.events.sent).toEqual([]);
    const made = await c.call("POST", path, admin.token, { title: "Mine" });
    expect(made.status).toBe(200);
    expect(made.body.post.authorId).toBe(admin.id);
  });
  it("forum changes are refused to a member without the right (403) and to a non-member (404)", async () => {
    const { call, events, owner, plain, outsider, serverId } = await hierarchy();
    const made = (await call("POST", "/create_channel", owner.token, { serverId, name: "help", type: "threads" })).body;
    const forumId: string = made.channel?.id ?? made.id;
    const p = `/api/threads/${serverId}/${forumId}`;
    const post = (await call("POST", `${p}/posts`, owner.token, { title: "Owner's" })).body.post;
    const category = (await call("POST", `/api/threads/${serverId}/categories`, owner.token, { name: "Bugs" })).body.category;
    await call("POST", `${p}/posts/${post.id}/close`, owner.token);
    events.clear();
    const table: [string, string, unknown?][] = [
      ["POST", `${p}/posts`, { title: "Mine" }],
      ["PATCH", `${p}/posts/${post.id}`, { title: "Taken" }],
      ["DELETE", `${p}/posts/${post.id}`],
      ["POST", `${p}/posts/${post.id}/pin`],
      ["POST", `${p}/posts/${post.id}/lock`],
      ["POST", `${p}/posts/${post.id}/reopen`],
      ["POST", `${p}/posts/${post.id}/messages`, { content: "closed" }],
      ["POST", `/api/threads/${serverId}/categories`, { name: "x" }],
      ["PATCH", `/api/threads/${serverId}/categories/${category.id}`, { isActive: false }],
      ["DELETE", `/api/threads/${serverId}/categories/${category.id}`],
    ];
    for (const [method, path, body] of table) {
      expect((await call(method, path, plain.token, body)).status, `${method} ${path} as a member`).toBe(403);
      expect((await call(method, path, outsider.token, body)).status, `${method} ${path} as a stranger`).toBe(404);
    }
    expect(events.sent).toEqual([]);
    const listed = (await call("GET", `${p}/posts`, plain.token)).body;
    expect(listed.posts[0]).toMatchObject({ title: "Owner's", isPinned: false, isLocked: false, isClosed: true });
  });
});
