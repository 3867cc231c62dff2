import { describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { serverReportRows } from "../src/domain/serverReports.js";
import { isMember } from "../src/domain/servers.js";
import { community, type Person } from "./server-fixtures.js";

const bits = (...names: (keyof typeof PERMISSIONS)[]) => Number(names.reduce((set, name) => set | PERMISSIONS[name], 0n));

/** Owner; C an additional admin; B a member who manages the server but may not kick or ban; D and E plain. */
async function staffed() {
  const c = await community(4);
  const [b, admin, d, e] = c.members as [Person, Person, Person, Person];
  const role = (await c.call("POST", `/servers/${c.serverId}/roles`, c.owner.token, { name: "Steward", permissions: bits("MANAGE_SERVER") })).body.role;
  await c.call("PUT", `/servers/${c.serverId}/members/${b.id}/roles`, c.owner.token, { roles: [role.id] });
  expect((await c.call("POST", "/make_admin", c.owner.token, { server_id: c.serverId, member_id: admin.id })).status).toBe(200);
  c.events.clear();
  return { ...c, b, admin, d, e, stewardRole: role.id as string };
}

describe("server moderation", () => {
  it("refuses admin changes, bans, report actions and automod settings to those without the right, carrying out nothing", async () => {
    const { backend, call, owner, b, admin, d, e, serverId, generalId } = await staffed();
    const said = (await call("POST", "/send_message", d.token, { channelId: generalId, serverId, content: "hello" })).body;
    await call("POST", `/api/servers/${serverId}/reports/message`, e.token, { reason: "spam", message_id: said.id, channel_id: generalId });
    const [report] = serverReportRows(backend.db, serverId);
    const before = (await call("GET", `/api/servers/${serverId}/automod`, owner.token)).body.config;

    const refused: [string, Person, string, string, unknown, number][] = [
      ["an admin making an admin", admin, "POST", "/make_admin", { server_id: serverId, member_id: d.id }, 403],
      ["an admin removing an admin", admin, "POST", "/remove_admin", { server_id: serverId, admin_id: admin.id }, 403],
      ["a ban without the ban right", b, "POST", "/ban_member", { server_id: serverId, member_id: d.id }, 403],
      ["a report resolved with ban without the ban right", b, "POST", `/api/servers/${serverId}/reports/${report!.id}/resolve`, { action: "ban" }, 403],
      ["a report resolved with kick without the kick right", b, "POST", `/api/servers/${serverId}/reports/${report!.id}/resolve`, { action: "kick" }, 403],
      ["an automod configuration without the manage right", d, "PUT", `/api/servers/${serverId}/automod`, { enabled: true, blocked_words: ["hello"] }, 403],
      ["the owner kicked", admin, "POST", "/remove_member", { server_id: serverId, member_id: owner.id }, 403],
    ];
    for (const [name, who, method, path, body, status] of refused) {
      expect((await call(method, path, who.token, body)).status, name).toBe(status);
    }
    const server = (await call("GET", `/discover/server/${serverId}`, owner.token)).body;
    expect(server.additional_admins ?? server.additionalAdmins).toEqual([admin.id]);
    expect([d.id, e.id, owner.id].every((id) => isMember(backend.db, serverId, id))).toBe(true);
    expect(serverReportRows(backend.db, serverId)[0]).toMatchObject({ status: "open", resolved_by: null });
    expect((await call("GET", `/api/servers/${serverId}/automod`, owner.token)).body.config).toEqual(before);
    expect((await call("GET", `/api/servers/${serverId}/audit-log?action=member_ban`, owner.token)).body.total).toBe(0);
  });

  it("automod blocks whole words, links and floods, logs both actions and notes them in the log channel", async () => {
    const { call, owner, b, d, e, serverId, generalId, stewardRole } = await staffed();
    const logChannel = (await call("POST", "/create_channel", owner.token, { serverId, name: "mod-log" })).body.channel.id;
    const put = (config: Record<string, unknown>) => call("PUT", `/api/servers/${serverId}/automod`, owner.token, config);
    const send = (who: Person, content: string) => call("POST", "/send_message", who.token, { channelId: generalId, serverId, content });
    const saved = await put({ enabled: true, blocked_words: [" Darn ", "", "c++"], action: "block", log_channel_id: logChannel, exempt_roles: [stewardRole] });
    expect(saved.body.config).toMatchObject({ blocked_words: ["Darn", "c++"], url_filter_enabled: false, action: "block" });

    const cases: [string, string, boolean][] = [
      ["a blocked word in other case", "well DARN it", true],
      ["a blocked word inside another word", "darnation", false],
      ["a word with symbols", "I like C++ a lot", true],
      ["a link while links are allowed", "see https://example.test/x", false],
    ];
    for (const [name, content, blocked] of cases) {
      const answer = await send(d, content);
      expect(answer.status, name).toBe(blocked ? 403 : 200);
      if (blocked) expect(answer.body, name).toMatchObject({ type: "automod_blocked" });
    }
    // Exempt roles and channels pass.
    expect((await send(b, "darn")).status).toBe(200);
    expect((await call("POST", "/send_message", d.token, { channelId: logChannel, serverId, content: "darn" })).status).toBe(403);
    await put({ enabled: true, blocked_words: ["darn"], exempt_channels: [logChannel], url_filter_enabled: true, action: "log", log_channel_id: logChannel });
    expect((await call("POST", "/send_message", d.token, { channelId: logChannel, serverId, content: "darn" })).status).toBe(200);
    // "log" lets the message through but records it.
    expect((await send(e, "darn it")).status).toBe(200);
    expect((await send(e, "at www.example.test")).status).toBe(200);

    await put({ enabled: true, spam_detection_enabled: true, spam_repeat_limit: 2, spam_flood_limit: 50, action: "block" });
    expect((await send(e, "again")).status).toBe(200);
    expect((await send(e, "Again ")).status).toBe(200);
    expect((await send(e, "again")).body).toMatchObject({ type: "automod_blocked", reason: "spam" });

    const logs = (await call("GET", `/api/servers/${serverId}/automod/logs?limit=10&page=1`, owner.token)).body;
    expect(logs.total).toBe(6);
    expect(logs.logs.map((log: { action: string; matched: string }) => [log.action, log.matched])).toEqual([
      ["block", "again"],
      ["log", "www.example.test"],
      ["log", "darn"],
      ["block", "darn"],
      ["block", "C++"],
      ["block", "DARN"],
    ]);
    const notes = (await call("GET", `/api/messages/${logChannel}?limit=50`, owner.token)).body;
    const texts = (notes.messages ?? notes.data ?? notes).map((m: { content: string }) => m.content).join("\n");
    expect(texts).toContain("AutoMod blocked a message");
    expect(texts).toContain("AutoMod flagged a message");
    // The configuration change is in the audit log.
    expect((await call("GET", `/api/servers/${serverId}/audit-log?action=automod_update`, owner.token)).body.total).toBe(3);
  });

  it("verification levels hold back unverified, new accounts and new members from sending", async () => {
    const { backend, call, owner, d, serverId, generalId } = await staffed();
    const setLevel = (level: number) => call("POST", "/update_server", owner.token, { server_id: serverId, verificationLevel: level });
    const send = () => call("POST", "/send_message", d.token, { channelId: generalId, serverId, content: "hi" });
    const age = (table: string, column: string, ms: number) =>
      backend.db.prepare(`UPDATE ${table} SET ${column} = ? WHERE ${table === "users" ? "id" : "user_id"} = ?`).run(Date.now() - ms, d.id);
    expect((await setLevel(4)).status).toBe(400);
    const cases: [number, () => void, string | null][] = [
      [1, () => backend.db.prepare("UPDATE users SET email_verified = 0 WHERE id = ?").run(d.id), "email_not_verified"],
      [1, () => backend.db.prepare("UPDATE users SET email_verified = 1 WHERE id = ?").run(d.id), null],
      [2, () => {}, "account_too_new"],
      [2, () => age("users", "created_at", 6 * 60_000), null],
      [3, () => {}, "account_too_new"],
      [3, () => age("users", "created_at", 6 * 86_400_000), "member_too_new"],
      [3, () => age("server_members", "joined_at", 31 * 60_000), null],
    ];
    for (const [level, arrange, reason] of cases) {
      await setLevel(level);
      arrange();
      const answer = await send();
      if (reason) expect(answer.body, `level ${level}`).toMatchObject({ type: "verification_required", reason });
      else expect(answer.status, `level ${level}`).toBe(200);
    }
    // The owner passes whatever the level.
    backend.db.prepare("UPDATE users SET created_at = ? WHERE id = ?").run(Date.now(), owner.id);
    expect((await call("POST", "/send_message", owner.token, { channelId: generalId, serverId, content: "ok" })).status).toBe(200);
  });

  it("lists and resolves reports, carrying out kick, ban and delete only with the resolver's rights, and logs every change", async () => {
    const { backend, call, owner, b, admin, d, e, serverId, generalId } = await staffed();
    const reports = `/api/servers/${serverId}/reports`;
    const said = (await call("POST", "/send_message", d.token, { channelId: generalId, serverId, content: "spam spam" })).body;
    await call("POST", `${reports}/message`, e.token, { reason: "spam", message_id: said.id, channel_id: generalId });
    await call("POST", `${reports}/user`, e.token, { reason: "harassment", target_user_id: d.id, description: "rude" });
    await call("POST", `${reports}/user`, d.token, { reason: "other", target_user_id: e.id });

    const page = (await call("GET", `${reports}?limit=20&page=1&status=pending&type=all`, b.token)).body;
    expect(page.total).toBe(3);
    expect(page.reports[0]).toMatchObject({ report_type: "message", status: "pending", reason: "spam", reporter_id: e.id, target_user_id: d.id });
    expect(page.reports[0].message_snapshot).toMatchObject({ content: "spam spam" });
    expect((await call("GET", `${reports}?type=user`, b.token)).body.total).toBe(2);
    const [message, user, other] = page.reports.map((r: { report_id: string }) => r.report_id);

    const resolve = (who: Person, id: string, action: string, note = "") => call("POST", `${reports}/${id}/resolve`, who.token, { action, resolution_note: note });
    expect((await resolve(b, other, "warn", "be nice")).body.report).toMatchObject({ status: "resolved", resolution_action: "warn", resolved_by: b.id, resolution_note: "be nice" });
    expect((await resolve(b, other, "dismiss")).status).toBe(409);
    expect((await resolve(admin, message, "delete_message")).status).toBe(200);
    expect((await call("GET", `/api/messages/${generalId}/${said.id}`, owner.token)).status).toBe(404);
    expect((await resolve(admin, user, "kick")).status).toBe(200);
    expect(isMember(backend.db, serverId, d.id)).toBe(false);
    expect((await call("GET", `${reports}?status=pending`, b.token)).body.total).toBe(0);
    expect((await call("GET", `${reports}?status=resolved`, b.token)).body.total).toBe(3);

    const audit = (await call("GET", `/api/servers/${serverId}/audit-log?limit=10&page=1`, owner.token)).body;
    expect(audit.logs.slice(0, 5).map((entry: { action: string }) => entry.action)).toEqual([
      "report_resolve",
      "member_kick",
      "report_resolve",
      "message_delete",
      "report_resolve",
    ]);
    expect(audit.logs[1]).toMatchObject({ actor_id: admin.id, target_type: "user", resolved: { target_user_name: expect.any(String) } });
    const searched = (await call("GET", `/api/servers/${serverId}/audit-log?search=KICK`, owner.token)).body;
    expect(searched.logs.map((entry: { action: string }) => entry.action)).toEqual(["member_kick"]);
    expect((await call("GET", `/api/servers/${serverId}/audit-log?action=DROP%20TABLE`, owner.token)).status).toBe(400);
  });

  it("records the administrative changes of servers, roles, channels and members with what changed", async () => {
    const { call, owner, d, e, serverId, generalId } = await staffed();
    await call("POST", "/update_server", owner.token, { server_id: serverId, name: "Renamed", screeningTerms: "t".repeat(8000) });
    expect((await call("POST", "/update_server", owner.token, { server_id: serverId, screeningTerms: "t".repeat(8001) })).status).toBe(400);
    await call("POST", "/update_channel", owner.token, { serverId, channelId: generalId, topic: "News" });
    await call("POST", "/ban_member", owner.token, { server_id: serverId, member_id: e.id });
    await call("POST", "/unban_member", owner.token, { server_id: serverId, member_id: e.id });
    await call("POST", "/remove_member", owner.token, { server_id: serverId, member_id: d.id });
    const { logs } = (await call("GET", `/api/servers/${serverId}/audit-log?limit=10`, owner.token)).body;
    expect(logs.slice(0, 5).map((entry: { action: string }) => entry.action)).toEqual(["member_kick", "member_unban", "member_ban", "channel_update", "server_update"]);
    expect(logs[3]).toMatchObject({ target_type: "channel", changes: [{ key: "topic", new_value: "News" }], resolved: { channel_name: "general" } });
    expect(logs[4].changes.map((change: { key: string }) => change.key)).toEqual(["name", "screening_terms"]);
    expect(logs[4]).toMatchObject({ actor_id: owner.id, actor_name: expect.any(String), changes: [{ key: "name", old_value: "Guild", new_value: "Renamed" }, {}] });
  });
});
