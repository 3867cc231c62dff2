import { describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { community, sorted, type Person } from "./server-fixtures.js";

describe("channel and category ordering", () => {
  it("moves a channel within and between categories, renumbering both and announcing each changed channel to its viewers", async () => {
    const { call, events, owner, members, serverId, generalId } = await community(2);
    const [a, hidden] = members as [Person, Person];
    const make = async (name: string, categoryId?: string) =>
      (await call("POST", "/create_channel", owner.token, { serverId, name, type: "text", ...(categoryId ? { categoryId } : {}) })).body.channel.id as string;
    const catA = (await call("POST", `/api/servers/${serverId}/categories`, owner.token, { name: "A" })).body.category.id as string;
    const catB = (await call("POST", `/api/servers/${serverId}/categories`, owner.token, { name: "B", position: 1 })).body.category.id as string;
    const a1 = await make("a1", catA);
    const a2 = await make("a2", catA);
    const a3 = await make("a3", catA);
    const b1 = await make("b1", catB);
    // `hidden` may not view a2: it must not hear of its move.
    await call("PUT", `/channels/${a2}/permissions/user/${hidden.id}`, owner.token, { deny: String(PERMISSIONS.VIEW_CHANNELS) });
    const order = async (categoryId: string | null) =>
      ((await call("GET", `/servers/${serverId}/channels`, owner.token)).body.channels as { id: string; categoryId: string | null; position: number }[])
        .filter((c) => c.categoryId === categoryId)
        .sort((x, y) => x.position - y.position)
        .map((c) => [c.id, c.position]);
    const movedIds = () => [...new Set(events.named("CHANNEL_REORDER").map((e) => e.payload.id as string))].sort();
    const move = (channelId: string, newCategoryId: string | null, newPosition: number) =>
      call("PUT", `/api/servers/${serverId}/channels/reorder`, owner.token, { channelId, newCategoryId, newPosition });

    // Within a category: a3 to the top, then a2 to the top; only changed channels are announced.
    events.clear();
    expect((await move(a3, catA, 0)).status).toBe(200);
    expect((await order(catA)).map(([id]) => id)).toEqual([a3, a1, a2]);
    expect(movedIds()).toContain(a3);
    events.clear();
    expect((await move(a2, catA, 0)).status).toBe(200);
    expect(await order(catA)).toEqual([[a2, 0], [a3, 1], [a1, 2]]);
    expect(movedIds()).toEqual(sorted(a1, a2, a3));
    expect(events.recipients("CHANNEL_REORDER", (p) => p.id === a2)).toEqual(sorted(owner.id, a.id));
    expect(events.recipients("CHANNEL_REORDER", (p) => p.id === a3)).toEqual(sorted(owner.id, a.id, hidden.id));
    // Dropped where it already is: nothing changes, nothing is sent.
    events.clear();
    expect((await move(a2, catA, 0)).status).toBe(200);
    expect(events.named("CHANNEL_REORDER")).toEqual([]);

    // Into another category after its only channel; the old category closes the gap. A position
    // past the end lands last.
    events.clear();
    expect((await move(a1, catB, 99)).body.channel).toMatchObject({ id: a1, categoryId: catB, position: 1 });
    expect(await order(catB)).toEqual([[b1, 0], [a1, 1]]);
    expect(await order(catA)).toEqual([[a2, 0], [a3, 1]]);
    expect(movedIds()).toEqual(sorted(a1, b1));
    expect(events.named("CHANNEL_REORDER").find((e) => e.payload.id === a1)!.payload).toMatchObject({ serverId, categoryId: catB, position: 1 });

    // Out of every category.
    expect((await move(b1, null, 0)).status).toBe(200);
    expect((await order(null))[0]).toEqual([b1, 0]);
    expect((await order(null)).map(([id]) => id)).toContain(generalId);

    // A category of another server, or none at all, is refused and nothing moves.
    const before = await order(catB);
    const other = await call("POST", "/create_server", owner.token, { name: "Other" });
    const foreign = (await call("POST", `/api/servers/${other.body.server_id}/categories`, owner.token, { name: "F" })).body.category.id;
    expect((await move(a1, foreign, 0)).status).toBe(404);
    expect((await move(a1, catB, -1)).status).toBe(400);
    expect((await move(other.body.server_ready.channels[0].id, catB, 0)).status).toBe(404);
    expect(await order(catB)).toEqual(before);
  });

  it("reorders categories for every member and keeps positions distinct", async () => {
    const { call, events, owner, members, serverId } = await community(1);
    const ids: string[] = [];
    for (const name of ["one", "two", "three", "four"]) {
      ids.push((await call("POST", `/api/servers/${serverId}/categories`, owner.token, { name, position: ids.length })).body.category.id);
    }
    events.clear();
    // The first of four after the third: 2, 3, 1, 4.
    const categoryOrders = [ids[1], ids[2], ids[0], ids[3]].map((categoryId, position) => ({ categoryId, position }));
    const answer = await call("PUT", `/api/servers/${serverId}/categories/reorder`, owner.token, { categoryOrders });
    expect(answer.body).toEqual({ success: true, categoryOrders });
    expect(events.recipients("CATEGORY_REORDER")).toEqual(sorted(owner.id, members[0]!.id));
    expect(events.named("CATEGORY_REORDER")[0]!.payload).toEqual({ serverId, categoryOrders });
    const listed = (await call("GET", `/api/servers/${serverId}/categories?includeChannels=false`, owner.token)).body.data.categories;
    expect(listed.map((c: { id: string; position: number }) => [c.id, c.position])).toEqual(categoryOrders.map((o) => [o.categoryId, o.position]));

    // Partial lists keep the others in their order; bad entries are refused.
    const bad: unknown[] = [{ categoryOrders: "x" }, { categoryOrders: [{ categoryId: ids[0] }] }, { categoryOrders: [{ categoryId: "nope", position: 0 }] }];
    for (const body of bad) expect((await call("PUT", `/api/servers/${serverId}/categories/reorder`, owner.token, body)).status).toBeGreaterThanOrEqual(400);
  });
});

describe("server overview limits", () => {
  it("takes at most 5 tags of 20 characters and only a known discovery category", async () => {
    const { call, owner, serverId } = await community(0);
    const update = (fields: Record<string, unknown>) => call("POST", "/update_server", owner.token, { server_id: serverId, ...fields });
    const cases: [Record<string, unknown>, number][] = [
      [{ tags: ["a", "b", "c", "d", "e", "f"] }, 400],
      [{ tags: ["x".repeat(21)] }, 400],
      [{ category: "Knitting" }, 400],
      [{ type: "secret" }, 400],
      [{ name: "" }, 400],
      [{ name: "n".repeat(101) }, 400],
      [{ tags: ["a", "b", "c", "d", "x".repeat(20)], category: "Science & Tech" }, 200],
      [{ category: "" }, 200],
    ];
    for (const [fields, status] of cases) expect((await update(fields)).status, JSON.stringify(fields)).toBe(status);
    expect((await update({ name: "Kept" })).body.server).toMatchObject({ name: "Kept", category: "", tags: ["a", "b", "c", "d", "x".repeat(20)] });
  });

  it("leaves the members' notification defaults to administrators, not to every server manager", async () => {
    const { call, owner, members, serverId } = await community(1);
    const manager = members[0]!;
    const role = (await call("POST", `/servers/${serverId}/roles`, owner.token, { name: "Manager", permissions: String(PERMISSIONS.MANAGE_SERVER) })).body.role;
    await call("PUT", `/servers/${serverId}/members/${manager.id}/roles`, owner.token, { roles: [role.id] });
    expect((await call("POST", "/update_server", manager.token, { server_id: serverId, name: "Managed" })).status).toBe(200);
    const defaults = `/api/admin/notifications/server/${serverId}/defaults`;
    expect((await call("PUT", defaults, manager.token, { defaultLevel: "all" })).status).toBe(403);
    await call("PUT", `/servers/${serverId}/roles/${role.id}`, owner.token, { permissions: String(PERMISSIONS.ADMINISTRATOR) });
    expect((await call("PUT", defaults, manager.token, { defaultLevel: "all" })).body).toMatchObject({ success: true, defaultLevel: "all" });
  });

  it("refuses a server icon above 5 MiB and a banner above 10 MiB", async () => {
    const { url, owner, serverId } = await community(0);
    const upload = async (kind: string, bytes: number) => {
      const png = new Uint8Array(bytes);
      png.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      const form = new FormData();
      form.append("file", new Blob([png], { type: "image/png" }), "x.png");
      const response = await fetch(`${url}/files/upload/${kind}/${serverId}`, { method: "POST", headers: { authorization: `Bearer ${owner.token}` }, body: form });
      return response.status;
    };
    expect(await upload("server-icon", 5 * 1024 * 1024 + 1)).toBe(413);
    expect(await upload("server-banner", 5 * 1024 * 1024 + 1)).not.toBe(413);
    expect(await upload("server-banner", 10 * 1024 * 1024 + 1)).toBe(413);
  });
});
