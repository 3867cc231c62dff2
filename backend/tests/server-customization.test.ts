// A server's customization and tag definitions: the painter's grammar, who may change them, what
// members are told, the audit entries; the invite code that only managers replace, and the raid
// lockdown's clock.
import { describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { CUSTOMIZATION_DEFAULTS } from "../src/domain/serverCustomization.js";
import { community, type Person } from "./server-fixtures.js";

const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);
const png = (size = 0) => (size > PNG.length ? Buffer.concat([PNG, Buffer.alloc(size - PNG.length)]) : PNG);

async function tagForm(url: string, method: string, route: string, who: Person, fields: Record<string, string>, icon?: Buffer) {
  const form = new FormData();
  for (const [name, value] of Object.entries(fields)) form.append(name, value);
  if (icon) form.append("icon", new Blob([icon], { type: "image/png" }), "icon.png");
  const response = await fetch(`${url}${route}`, { method, headers: { Authorization: `Bearer ${who.token}` }, body: form });
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  return { status: response.status, body: (await response.json()) as any };
}

type Db = import("../src/db/database.js").Database;
const auditActions = (db: Db, serverId: string) =>
  (db.prepare("SELECT action FROM audit_log WHERE server_id = ? ORDER BY created_at, rowid").all(serverId) as { action: string }[]).map(
    (row) => row.action,
  );

describe("server customization", () => {
  it("stores only the editor's own forms, tells every member through SERVER_READY and audits the change", async () => {
    const { backend, call, events, owner, members, serverId } = await community(1);
    const path = `/api/servers/${serverId}/customization`;
    expect((await call("GET", path, members[0]!.token)).body.customization).toEqual(CUSTOMIZATION_DEFAULTS);

    const refused: Record<string, unknown>[] = [
      { sidebar_bg_gradient: "linear-gradient(135deg, url(http://127.0.0.1:9/x.png), #fff)" },
      { sidebar_bg_gradient: "linear-gradient(135deg, #fff)" },
      { sidebar_bg_gradient: "linear-gradient(90deg, #1, #2, #3, #4, #5, #6)" },
      { sidebar_bg_gradient: "radial-gradient(#fff, #000)" },
      { chat_bg_color: "red; background: url(http://127.0.0.1:9/)" },
      { chat_bg_color: "var(--x)" },
      { chat_image_url: "javascript:alert(1)" },
      { chat_image_url: 'https://example.test/a".png' },
      { chat_image_url: "https://example.test/a b.png" },
      { chat_image_opacity: 1.5 },
      { chat_image_opacity: "0.5" },
      { server_id: serverId },
    ];
    for (const body of refused) {
      const answer = await call("PUT", path, owner.token, body);
      expect(answer.status, JSON.stringify(body)).toBe(400);
      expect(answer.body.message).toEqual(expect.any(String));
    }
    expect(events.sent).toEqual([]);

    const saved = await call("PUT", path, owner.token, {
      sidebar_bg_gradient: "linear-gradient(135deg, #667eea 0%, rgb(118 75 162) 100%)",
      chat_image_url: " https://127.0.0.1:9/chat.png ",
      chat_image_opacity: 0.4,
      memberlist_bg_color: "rebeccapurple",
    });
    expect(saved.status).toBe(200);
    expect(saved.body.customization).toMatchObject({
      sidebar_bg_gradient: "linear-gradient(135deg, #667eea 0%, rgb(118 75 162) 100%)",
      chat_image_url: "https://127.0.0.1:9/chat.png",
      chat_image_opacity: 0.4,
      memberlist_bg_color: "rebeccapurple",
      sidebar_image_opacity: 1,
    });
    expect(events.recipients("SERVER_READY")).toEqual([members[0]!.id, owner.id].sort());
    const ready = events.named("SERVER_READY").find((s) => s.userId === members[0]!.id)!;
    expect(ready.payload.serverEntry.server_customization).toEqual(saved.body.customization);
    expect(auditActions(backend.db, serverId)).toEqual(["server_customization_update"]);
    const audit = backend.db.prepare("SELECT actor_id, changes FROM audit_log WHERE server_id = ?").get(serverId) as { actor_id: string; changes: string };
    expect(audit.actor_id).toBe(owner.id);
    expect(JSON.parse(audit.changes).map((c: { key: string }) => c.key).sort()).toEqual(
      ["chat_image_opacity", "chat_image_url", "memberlist_bg_color", "sidebar_bg_gradient"],
    );

    // The same values again change nothing and tell no one.
    events.clear();
    expect((await call("PUT", path, owner.token, { chat_image_opacity: 0.4 })).status).toBe(200);
    expect(events.sent).toEqual([]);
    expect(auditActions(backend.db, serverId)).toHaveLength(1);
  });
});

describe("server tags", () => {
  it("are defined with a checked icon, announced by their events, and deleting one takes it off its wearers", async () => {
    const { backend, url, call, events, owner, members, serverId } = await community(1);
    const wearer = members[0]!;
    const route = `/api/servers/${serverId}/tags`;

    const refusals: [Record<string, string>, Buffer | undefined, number][] = [
      [{ name: "Seven77", color: "#dc4a50" }, undefined, 400],
      [{ name: "  ", color: "#dc4a50" }, undefined, 400],
      [{ color: "#dc4a50" }, undefined, 400],
      [{ name: "VIP", color: "red" }, undefined, 400],
      [{ name: "VIP", color: "#dc4a50" }, png(3 * 1024 * 1024), 413],
      [{ name: "VIP", color: "#dc4a50" }, Buffer.from("<svg xmlns='http://www.w3.org/2000/svg'/>"), 415],
    ];
    for (const [fields, icon, status] of refusals) {
      expect((await tagForm(url, "POST", route, owner, fields, icon)).status, JSON.stringify(fields)).toBe(status);
    }
    expect((await call("GET", route, wearer.token)).body.tags).toEqual([]);
    expect(events.sent).toEqual([]);

    const created = await tagForm(url, "POST", route, owner, { name: " VIP ", color: "#dc4a50", position: "0" }, png());
    expect(created.status).toBe(201);
    const tag = created.body.tag;
    expect(tag).toMatchObject({ serverId, name: "VIP", color: "#dc4a50", position: 0, iconUrl: expect.stringMatching(/\/files\/servers\/.+\.png$/) });
    expect(events.recipients("SERVER_TAG_DEFINITION_CREATE")).toEqual([owner.id, wearer.id].sort());
    expect((await fetch(tag.iconUrl)).headers.get("content-type")).toBe("image/png");

    const second = (await tagForm(url, "POST", route, owner, { name: "DEV", color: "#00ff00" })).body.tag;
    expect(second).toMatchObject({ position: 1, iconUrl: "" });
    const edited = await tagForm(url, "PATCH", `${route}/${second.tagId}`, owner, { name: "Devs" });
    expect(edited.body.tag).toMatchObject({ name: "Devs", color: "#00ff00" });
    expect(events.named("SERVER_TAG_DEFINITION_UPDATE").at(-1)!.payload).toMatchObject({ tagId: second.tagId, name: "Devs" });

    expect((await call("PUT", `/api/servers/${serverId}/members/${wearer.id}/tag`, wearer.token, { tagId: tag.tagId })).status).toBe(200);
    events.clear();
    expect((await call("DELETE", `${route}/${tag.tagId}`, owner.token)).status).toBe(200);
    expect(events.named("SERVER_TAG_DEFINITION_DELETE")[0]!.payload).toEqual({ serverId, tagId: tag.tagId });
    expect(events.named("SERVER_MEMBER_SERVER_TAG_UPDATE").map((s) => s.payload)).toEqual([
      { serverId, userId: wearer.id, serverTagId: null, serverTag: null, serverTagColor: null, serverTagEmoji: null },
    ]);
    const row = backend.db.prepare("SELECT server_tag_id FROM server_members WHERE server_id = ? AND user_id = ?").get(serverId, wearer.id);
    expect(row).toEqual({ server_tag_id: null });
    expect((await call("DELETE", `${route}/${tag.tagId}`, owner.token)).status).toBe(404);
    expect(auditActions(backend.db, serverId)).toEqual(["server_tag_create", "server_tag_create", "server_tag_update", "server_tag_delete"]);
  });
});

describe("invite code and raid lockdown", () => {
  it("replaces the code only for those who manage the server; an inviter gets the working code unchanged", async () => {
    const { backend, call, owner, members, serverId } = await community(1);
    const inviter = members[0]!;
    const role = (await call("POST", `/servers/${serverId}/roles`, owner.token, { name: "Inviter", permissions: Number(PERMISSIONS.CREATE_INVITE) }))
      .body.role;
    await call("PUT", `/servers/${serverId}/members/${inviter.id}/roles`, owner.token, { roles: [role.id] });
    const refresh = (who: Person) => call("POST", "/refresh_invite_code", who.token, { server_id: serverId });

    const replaced = await refresh(owner);
    expect(replaced.status).toBe(200);
    const expires = Date.parse(replaced.body.inviteCodeExpires) - Date.now();
    expect(expires).toBeGreaterThan(7 * 86_400_000 - 60_000);
    expect(expires).toBeLessThanOrEqual(7 * 86_400_000);
    expect((await refresh(inviter)).body.inviteCode).toBe(replaced.body.inviteCode);
    expect(auditActions(backend.db, serverId).filter((action) => action.startsWith("invite_"))).toEqual(["invite_regenerate"]);

    // Without a working code, an inviter gets a new one.
    backend.db.prepare("UPDATE servers SET invite_code_expires = ? WHERE id = ?").run(Date.now() - 1, serverId);
    const fresh = await refresh(inviter);
    expect(fresh.body.inviteCode).not.toBe(replaced.body.inviteCode);
    expect(auditActions(backend.db, serverId).filter((action) => action.startsWith("invite_"))).toEqual(["invite_regenerate", "invite_regenerate"]);
  });

  it("counts a lockdown from the server's clock, 1 minute to 12 hours, and audits engaging and lifting it", async () => {
    const { backend, call, owner, serverId } = await community(0);
    const update = (body: object) => call("POST", "/update_server", owner.token, { server_id: serverId, ...body });
    for (const seconds of [0, 59, 43_201]) expect((await update({ lockdownUntilSeconds: seconds })).status, String(seconds)).toBe(400);
    // A client's own end time engages nothing.
    const clientClock = await update({ lockdownUntil: new Date(Date.now() + 3_600_000).toISOString() });
    expect(clientClock.body.server.lockdownUntil).toBeNull();
    const before = Date.now();
    const engaged = await update({ lockdownUntilSeconds: 60, lockdownReason: "Raid", lockdownUntil: "2001-01-01T00:00:00Z" });
    const until = Date.parse(engaged.body.server.lockdownUntil);
    expect(until - before).toBeGreaterThanOrEqual(60_000);
    expect(until - before).toBeLessThan(70_000);
    expect((await update({ lockdownClear: true, lockdownUntil: null, lockdownReason: "" })).body.server).toMatchObject({ lockdownUntil: null, lockdownReason: "" });
    expect(auditActions(backend.db, serverId)).toEqual(["server_lockdown", "server_lockdown_clear"]);
  });
});
