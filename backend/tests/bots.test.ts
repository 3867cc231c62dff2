import { describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { community, type Person } from "./server-fixtures.js";

const bits = (...names: (keyof typeof PERMISSIONS)[]) => Number(names.reduce((set, name) => set | PERMISSIONS[name], 0n));

/** A community plus a fresh account converted into a bot with a profile. */
async function withBot(memberCount = 1, env: Record<string, string> = {}) {
  const c = await community(memberCount, env);
  const dev = await c.person();
  const converted = await c.call("PUT", "/update_profile", dev.token, { isBot: true, botDashboardUrl: "https://bots.test/dash?x=1" });
  expect(converted.status, JSON.stringify(converted.body)).toBe(200);
  await c.call("PUT", "/v1/bots/profile", dev.token, {
    botName: "Helper",
    botDescription: "Helps out",
    botRequestedPermissions: bits("SEND_MESSAGES", "KICK_MEMBERS"),
    botPublic: true,
    botCategories: ["utility"],
    botSupportServer: "abc123",
  });
  return { ...c, dev, apiKey: converted.body.BotApiKey as string };
}

describe("bots", () => {
  it("an account with servers or friends is refused conversion with what blocks it; a clear one becomes a bot with a key only it sees", async () => {
    const { call, owner, members, serverId, person } = await community(1);
    const [member] = members as [Person];
    const blocked = await call("PUT", "/update_profile", owner.token, { isBot: true });
    expect(blocked.status).toBe(409);
    expect(blocked.body).toMatchObject({ type: "bot_conversion_blocked", serverCount: 1, friendCount: 0, servers: [{ id: serverId, name: "Guild", owned: true }] });
    expect((await call("GET", `/get_profile?userId=${owner.id}`, owner.token)).body.user.isBot).toBe(false);

    const dev = await person();
    const refusals: [unknown, number][] = [
      [{ isBot: true, botDashboardUrl: "javascript:alert(1)" }, 400],
      [{ isBot: true, botDashboardUrl: "ftp://x.test" }, 400],
      [{ generateBotApiKey: true }, 403],
    ];
    for (const [body, status] of refusals) expect((await call("PUT", "/update_profile", dev.token, body)).status, JSON.stringify(body)).toBe(status);

    const converted = await call("PUT", "/update_profile", dev.token, { isBot: true, botDashboardUrl: "https://dash.test/" });
    expect(converted.body).toMatchObject({ isBot: true, botReviewState: "pending", botDashboardUrl: "https://dash.test/" });
    expect(converted.body.BotApiKey).toMatch(/^vbk_/);
    expect((await call("PUT", "/update_profile", dev.token, { isBot: true })).status).toBe(409);
    expect((await call("PUT", "/update_profile", dev.token, { isBot: false })).status).toBe(400);

    const fresh = await call("PUT", "/update_profile", dev.token, { generateBotApiKey: true });
    expect(fresh.body.botApiKey).toMatch(/^vbk_/);
    expect(fresh.body.botApiKey).not.toBe(converted.body.BotApiKey);
    expect((await call("GET", `/get_profile?userId=${dev.id}`, dev.token)).body.user.BotApiKey).toBe(fresh.body.botApiKey);
    const seen = (await call("GET", `/get_profile?userId=${dev.id}`, member.token)).body.user;
    expect(seen.isBot).toBe(true);
    expect(seen).not.toHaveProperty("BotApiKey");
  });

  it("a development token adds an unreviewed bot, never with bits the inviter lacks; approval retires it and opens discovery", async () => {
    const { backend, call, owner, members, serverId, dev } = await withBot(1);
    const [member] = members as [Person];
    const made = await call("POST", "/v1/bots/me/dev-token", dev.token);
    expect(made.body).toMatchObject({ expired: false, usedSlots: 0, maxServers: 5 });
    const token = made.body.token as string;
    expect(token).toMatch(/^vbdt_/);
    expect(JSON.stringify(backend.db.prepare("SELECT * FROM bot_dev_tokens").all())).not.toContain(token);
    expect((await call("GET", "/v1/bots/me/dev-token", dev.token)).body.token).toBe(token);

    expect((await call("POST", "/v1/bots/dev-token/preview", owner.token, { token: "vbdt_nope" })).status).toBe(400);
    const preview = await call("POST", "/v1/bots/dev-token/preview", owner.token, { token: ` ${token} ` });
    expect(preview.body).toMatchObject({ botId: dev.id, name: "Helper", requestedPermissions: bits("SEND_MESSAGES", "KICK_MEMBERS") });

    // A member given MANAGE_SERVER only cannot grant KICK_MEMBERS.
    const role = (await call("POST", `/servers/${serverId}/roles`, owner.token, { name: "Admin-ish", permissions: bits("MANAGE_SERVER", "SEND_MESSAGES") })).body.role;
    await call("PUT", `/servers/${serverId}/members/${member.id}/roles`, owner.token, { roles: [role.id] });
    const invite = `/v1/bots/${serverId}/invite/token`;
    const over = await call("POST", invite, member.token, { token, grantedPermissions: bits("KICK_MEMBERS"), acknowledgeRisk: true });
    expect(over.status).toBe(403);
    expect((await call("POST", invite, member.token, { token, grantedPermissions: 0 })).status).toBe(400);
    const added = await call("POST", invite, member.token, { token, grantedPermissions: bits("SEND_MESSAGES"), acknowledgeRisk: true });
    expect(added.body).toMatchObject({ botId: dev.id, grantedPermissions: bits("SEND_MESSAGES") });
    const list = (await call("GET", `/v1/bots/${serverId}/bots?page=1&limit=6`, owner.token)).body;
    expect(list).toMatchObject({ total: 1, hasMore: false, bots: [{ id: dev.id, name: "Helper", dashboard_url: "https://bots.test/dash?x=1" }] });
    const audit = backend.db.prepare("SELECT action, actor_id, target_id FROM audit_log WHERE server_id = ? AND action LIKE 'bot_%'").all(serverId);
    expect(audit).toEqual([{ action: "bot_add", actor_id: member.id, target_id: dev.id }]);

    // Not discoverable nor invitable by id before approval; after it the token is dead.
    expect((await call("GET", "/v1/bots/discover", "")).body).toMatchObject({ total: 0, bots: [] });
    expect((await call("POST", `/v1/bots/${serverId}/invite`, owner.token, { botUserId: dev.id })).status).toBe(404);
    expect((await call("POST", `/api/dev/bots/${dev.id}/review`, "", { decision: "approved", official: true })).status).toBe(200);
    expect((await call("POST", "/v1/bots/dev-token/preview", owner.token, { token })).body.error).toBe("DEV_TOKEN_RETIRED");
    expect((await call("POST", "/v1/bots/me/dev-token", dev.token)).status).toBe(409);
    const found = (await call("GET", "/v1/bots/discover?kind=official&search=help", "")).body;
    expect(found).toMatchObject({ total: 1, bots: [{ id: dev.id, official: true, serverCount: 1, tags: ["utility"], supportServer: expect.stringMatching(/\/invite\/abc123$/) }] });
    expect((await call("GET", "/v1/bots/discover?kind=community", "")).body.total).toBe(0);

    // Removal, audited; removing again finds nothing.
    expect((await call("POST", `/v1/bots/${serverId}/bots/${dev.id}/remove`, owner.token)).status).toBe(200);
    expect((await call("POST", `/v1/bots/${serverId}/bots/${dev.id}/remove`, owner.token)).status).toBe(404);
    expect((await call("GET", `/v1/bots/${serverId}/bots`, owner.token)).body).toMatchObject({ total: 0, bots: [] });
    expect(backend.db.prepare("SELECT action FROM audit_log WHERE server_id = ? AND action LIKE 'bot_%' ORDER BY created_at").all(serverId).map((r) => (r as { action: string }).action))
      .toEqual(["bot_add", "bot_remove"]);
    expect((await call("POST", `/v1/bots/${serverId}/invite`, owner.token, { botUserId: dev.id, grantedPermissions: bits("ADMINISTRATOR") })).status).toBe(200);
  });

  it("refuses bad profile fields and expired or exhausted tokens", async () => {
    const { backend, call, owner, serverId, dev, person } = await withBot(0, { VELMOR_BOT_DEV_TOKEN_MAX_SERVERS: "1" });
    const bad: Record<string, unknown>[] = [
      { botWebsite: "javascript:alert(1)" },
      { botDashboardUrl: "data:text/html,x" },
      { botSupportServer: "https://evil.test/x" },
      { botCategories: ["nope"] },
      { botRequestedPermissions: -1 },
    ];
    for (const body of bad) expect((await call("PUT", "/v1/bots/profile", dev.token, body)).status, JSON.stringify(body)).toBe(400);
    const notBot = await person();
    expect((await call("PUT", "/v1/bots/profile", notBot.token, { botName: "x" })).status).toBe(403);
    expect((await call("GET", "/v1/bots/me/dev-token", notBot.token)).status).toBe(403);

    const first = (await call("POST", "/v1/bots/me/dev-token", dev.token)).body.token as string;
    expect((await call("POST", `/v1/bots/${serverId}/invite/token`, owner.token, { token: first, acknowledgeRisk: true })).status).toBe(200);
    const other = await person();
    const otherServer = (await call("POST", "/create_server", other.token, { name: "Second" })).body.server_id as string;
    const full = await call("POST", `/v1/bots/${otherServer}/invite/token`, other.token, { token: first, acknowledgeRisk: true });
    expect(full.body.error).toBe("DEV_TOKEN_FULL");
    expect((await call("GET", "/v1/bots/me/dev-token", dev.token)).body).toMatchObject({ usedSlots: 1, maxServers: 1 });

    const token = (await call("POST", "/v1/bots/me/dev-token", dev.token)).body.token as string;
    backend.db.prepare("UPDATE bot_dev_tokens SET expires_at = 0").run();
    expect((await call("POST", "/v1/bots/dev-token/preview", owner.token, { token })).body.error).toBe("DEV_TOKEN_EXPIRED");
    expect((await call("GET", "/v1/bots/me/dev-token", dev.token)).body.expired).toBe(true);
    expect((await call("DELETE", "/v1/bots/me/dev-token", dev.token)).status).toBe(200);
    expect((await call("POST", `/v1/bots/${serverId}/invite/token`, owner.token, { token, acknowledgeRisk: true })).body.error).toBe("INVALID_DEV_TOKEN");
  });
});
