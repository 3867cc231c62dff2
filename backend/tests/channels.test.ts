import { describe, expect, it } from "vitest";
import { computePermissions, PERMISSIONS, type PermissionSeed } from "../src/domain/permissions.js";
import { serverAccess } from "../src/domain/servers.js";
import { buildServerReady } from "../src/domain/sessionBundle.js";
import { community, sorted } from "./server-fixtures.js";

const VIEW = Number(PERMISSIONS.VIEW_CHANNELS);
const SEND = Number(PERMISSIONS.SEND_MESSAGES);

describe("channels", () => {
  it("announce each change only to members who may view the channel, and follow changes of who may", async () => {
    const { backend, call, events, owner, members, serverId } = await community(2);
    const [a, b] = members as [(typeof members)[0], (typeof members)[0]];
    const channelIds = (userId: string) => buildServerReady(backend.db, serverId, userId)!.channels.map((c) => c.name);

    const created = await call("POST", "/create_channel", a.token, { serverId, name: "secret", type: "text" });
    expect(created.status).toBe(403);

    const made = await call("POST", "/create_channel", owner.token, {
      serverId,
      name: " secret ",
      type: "text",
      description: "",
      isNsfw: false,
      termsText: "",
      termsRequired: false,
      isPrivate: true,
      allowedUsers: [a.id],
      nonce: "n-create",
    });
    expect(made.status).toBe(200);
    const channelId = made.body.channel.id;
    expect(made.body.channel).toMatchObject({ name: "secret", serverId, isPrivate: true, allowedUsers: [a.id] });
    expect(events.recipients("CHANNEL_CREATE")).toEqual(sorted(owner.id, a.id));
    expect(events.named("CHANNEL_CREATE")[0]!.payload).toMatchObject({
      id: channelId,
      serverId,
      nonce: "n-create",
      permission_overrides: expect.arrayContaining([{ type: "role", targetId: "@everyone", allow: 0, deny: VIEW }]),
    });
    expect(channelIds(b.id)).toEqual(["general"]);
    expect(channelIds(a.id)).toEqual(["general", "secret"]);
    expect((await call("GET", `/channels/${channelId}/permissions`, b.token)).status).toBe(404);
    expect((await call("GET", `/servers/${serverId}/channels`, b.token)).body.channels.map((c: { name: string }) => c.name)).toEqual(["general"]);

    // Opening it up: those who saw it get the update, the newcomer gets the channel itself.
    events.clear();
    const opened = await call("POST", "/update_channel", owner.token, { serverId, channelId, isPrivate: false, slowModeSeconds: 5, nonce: "n-open" });
    expect(opened.body.channel).toMatchObject({ isPrivate: false, slowModeSeconds: 5 });
    expect(events.recipients("CHANNEL_UPDATE")).toEqual(sorted(owner.id, a.id));
    expect(events.named("CHANNEL_UPDATE").every((s) => s.payload.nonce === "n-open")).toBe(true);
    expect(events.recipients("CHANNEL_CREATE")).toEqual([b.id]);
    expect(events.recipients("PERMISSION_UPDATE", (p) => channelId in (p.channelOverwrites ?? {}))).toEqual(sorted(owner.id, a.id, b.id));

    // Hiding it from one member by an overwrite takes it away from that member alone.
    events.clear();
    const hidden = await call("PUT", `/channels/${channelId}/permissions/user/${b.id}`, owner.token, { allow: 0, deny: String(VIEW) });
    expect(hidden.body.permission_overrides).toContainEqual({ target_id: b.id, target_type: "user", allow: 0, deny: VIEW });
    expect(events.recipients("CHANNEL_DELETE")).toEqual([b.id]);
    expect(events.recipients("PERMISSION_UPDATE", (p) => channelId in (p.channelOverwrites ?? {}))).toEqual(sorted(owner.id, a.id));
    expect(channelIds(b.id)).toEqual(["general"]);

    events.clear();
    expect((await call("POST", "/delete_channel", a.token, { serverId, channelId })).status).toBe(403);
    expect((await call("POST", "/delete_channel", owner.token, { serverId: "elsewhere", channelId })).status).toBe(404);
    expect((await call("POST", "/delete_channel", owner.token, { serverId, channelId, nonce: "n-del" })).body.success).toBe(true);
    expect(events.recipients("CHANNEL_DELETE")).toEqual(sorted(owner.id, a.id));
    expect(events.named("CHANNEL_DELETE")[0]!.payload).toEqual({ id: channelId, channelId, serverId, nonce: "n-del" });

    for (const body of [{ serverId, type: "text" }, { serverId, name: "x", type: "fax" }, { serverId, name: "x", categoryId: "nope" }]) {
      expect((await call("POST", "/create_channel", owner.token, body)).status, JSON.stringify(body)).toBe(400);
    }
    expect((await call("POST", "/update_channel", owner.token, { serverId, channelId: "x", name: "y" })).status).toBe(404);
    const general = (await call("GET", `/servers/${serverId}/channels`, owner.token)).body.channels[0].id;
    for (const change of [{ slowModeSeconds: 21601 }, { slowModeSeconds: 2.5 }, { slowModeSeconds: -1 }, { termsText: "x".repeat(4001) }, { name: "  " }]) {
      expect((await call("POST", "/update_channel", owner.token, { serverId, channelId: general, ...change })).status, JSON.stringify(change).slice(0, 40)).toBe(400);
    }
    const edited = await call("POST", "/update_channel", owner.token, { serverId, channelId: general, slowModeSeconds: 21600, termsText: "x".repeat(4000), termsRequired: true });
    expect(edited.body.channel).toMatchObject({ slowModeSeconds: 21600, termsRequired: true });
  });

  it("deleting the default channel moves the server's default to the next one", async () => {
    const { call, events, owner, serverId, generalId } = await community(1);
    const next = (await call("POST", "/create_channel", owner.token, { serverId, name: "next", type: "voice" })).body.channel;
    await call("POST", "/delete_channel", owner.token, { serverId, channelId: generalId });
    expect(events.named("SERVER_UPDATE").map((s) => s.payload.defaultChannelId)).toEqual([next.id, next.id]);
  });

  it("categories: created, changed and deleted with the nonce echoed; channels follow their category's overwrites", async () => {
    const { call, events, owner, members, serverId } = await community(1);
    const [a] = members as [(typeof members)[0]];
    const base = `/api/servers/${serverId}/categories`;
    expect((await call("POST", base, a.token, { name: "Text" })).status).toBe(403);
    const created = await call("POST", base, owner.token, { name: "Text", emoji: "📁", color: "var(--role-staff)", position: 0, nonce: "n-cat" });
    expect(created.status).toBe(201);
    const category = created.body.category;
    expect(events.recipients("CATEGORY_CREATE")).toEqual(sorted(owner.id, a.id));
    expect(events.named("CATEGORY_CREATE")[0]!.payload).toMatchObject({ id: category.id, serverId, name: "Text", nonce: "n-cat" });
    expect((await call("POST", base, owner.token, { name: "x".repeat(51) })).status).toBe(400);
    expect((await call("POST", base, owner.token, { name: "ok", color: "red; background: url(x)" })).status).toBe(400);

    const updated = await call("PUT", `${base}/${category.id}`, owner.token, { name: "Talk", isCollapsed: true, nonce: "n-cat2" });
    expect(updated.body.category).toMatchObject({ name: "Talk", isCollapsed: true });
    expect(events.named("CATEGORY_UPDATE")[0]!.payload.nonce).toBe("n-cat2");

    // A category's overwrites reach the channels that follow it, and only those.
    const news = [{ target_type: "role", target_id: "@everyone", allow: 0, deny: SEND }];
    await call("PUT", `${base}/${category.id}/permissions`, owner.token, { permission_overrides: news });
    const follower = (await call("POST", "/create_channel", owner.token, { serverId, name: "news", type: "announcement", categoryId: category.id })).body.channel;
    const rebel = (await call("POST", "/create_channel", owner.token, { serverId, name: "rebel", type: "text", categoryId: category.id })).body.channel;
    await call("POST", `/channels/${rebel.id}/permissions`, owner.token, { permission_overrides: [] });
    const state = async (id: string) => (await call("GET", `/channels/${id}/permissions`, owner.token)).body;
    expect(await state(follower.id)).toMatchObject({ category_id: category.id, category_name: "Talk", synced: true });
    expect((await state(rebel.id)).synced).toBe(false);

    const stricter = [{ target_type: "role", target_id: "@everyone", allow: 0, deny: SEND | Number(PERMISSIONS.ADD_REACTIONS) }];
    await call("PUT", `${base}/${category.id}/permissions`, owner.token, { permission_overrides: stricter });
    expect((await state(follower.id)).permission_overrides).toEqual(stricter);
    expect((await state(rebel.id)).permission_overrides).toEqual([]);
    await call("POST", `/channels/${rebel.id}/permissions/sync`, owner.token);
    expect(await state(rebel.id)).toMatchObject({ synced: true, permission_overrides: stricter });

    events.clear();
    expect((await call("DELETE", `${base}/${category.id}`, owner.token, { nonce: "n-cat3" })).body.success).toBe(true);
    expect(events.named("CATEGORY_DELETE").map((s) => s.payload)).toEqual([
      { id: category.id, serverId, nonce: "n-cat3" },
      { id: category.id, serverId, nonce: "n-cat3" },
    ]);
    expect(await state(follower.id)).toMatchObject({ category_id: null, synced: false });
    expect((await call("GET", `${base}?includeChannels=false`, owner.token)).body.data.categories).toEqual([]);
  });

  it("the seed each member is sent computes exactly what the back end enforces, channel by channel", async () => {
    const { backend, call, owner, members, serverId, generalId } = await community(3);
    const [mod, plain, gagged] = members as [(typeof members)[0], (typeof members)[0], (typeof members)[0]];
    const roles = `/servers/${serverId}/roles`;
    const modRole = (await call("POST", roles, owner.token, { name: "Mod", permissions: Number(PERMISSIONS.MANAGE_CHANNELS) })).body.role;
    for (const person of [mod, gagged]) await call("PUT", `/servers/${serverId}/members/${person.id}/roles`, owner.token, { roles: [modRole.id] });
    const news = (await call("POST", "/create_channel", owner.token, { serverId, name: "news", type: "announcement" })).body.channel;
    const staff = (await call("POST", "/create_channel", owner.token, { serverId, name: "staff", type: "text" })).body.channel;
    await call("POST", `/channels/${news.id}/permissions`, owner.token, {
      permission_overrides: [
        { target_type: "role", target_id: "@everyone", allow: 0, deny: SEND },
        { target_type: "role", target_id: modRole.id, allow: SEND, deny: 0 },
        { target_type: "member", target_id: gagged.id, allow: "0", deny: String(SEND) },
      ],
    });
    await call("PUT", `/channels/${staff.id}/permissions/role/@everyone`, owner.token, { deny: [VIEW] });
    await call("PUT", `/channels/${staff.id}/permissions/role/${modRole.id}`, owner.token, { allow: ["VIEW_CHANNELS"] });

    const canSend = (userId: string) => serverAccess(backend.db, serverId, userId).can("SEND_MESSAGES", news.id);
    expect([mod, plain, gagged].map((p) => canSend(p.id))).toEqual([true, false, false]);

    for (const person of [owner, mod, plain, gagged]) {
      const entry = buildServerReady(backend.db, serverId, person.id)!;
      const access = serverAccess(backend.db, serverId, person.id);
      const seed = entry.permission_seed as PermissionSeed;
      for (const channelId of [generalId, news.id, staff.id]) {
        const enforced = access.permissions(channelId);
        const visible = entry.channels.some((c) => c.id === channelId);
        expect(visible, `${channelId} listed for ${person.id}`).toBe(access.can("VIEW_CHANNELS", channelId));
        if (visible) expect(computePermissions(seed, person.id, channelId), channelId).toBe(enforced);
      }
    }
    expect(buildServerReady(backend.db, serverId, plain.id)!.permission_seed.channelOverwrites).not.toHaveProperty(staff.id);
  });
});
