import { describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { WEBHOOK_POST_BUDGET } from "../src/routes/webhooks.js";
import { community, sorted, type Person } from "./server-fixtures.js";

const bits = (...names: (keyof typeof PERMISSIONS)[]) => Number(names.reduce((set, name) => set | PERMISSIONS[name], 0n));

describe("webhooks", () => {
  it("are created, listed, renamed, moved and deleted by a manager; a post arrives as the webhook through the message path", async () => {
    const { backend, call, events, owner, members, serverId, generalId, url } = await community(1);
    const [member] = members as [Person];
    const base = `/api/servers/${serverId}/webhooks`;
    const other = (await call("POST", "/create_channel", owner.token, { serverId, name: "news", type: "text" })).body.channel.id as string;

    const created = await call("POST", base, owner.token, { name: "  Build Bot  ", channelId: generalId });
    expect(created.status).toBe(201);
    const hook = created.body.webhook;
    expect(hook).toMatchObject({ name: "Build Bot", channelId: generalId });
    expect(hook.url).toMatch(new RegExp(`/api/webhooks/${hook.webhookId}/[A-Za-z0-9_-]{43}$`));
    const token = (hook.url as string).split("/").pop()!;

    // The secret is not stored in clear.
    const row = backend.db.prepare("SELECT * FROM webhooks WHERE id = ?").get(hook.webhookId) as Record<string, string>;
    expect(JSON.stringify(row)).not.toContain(token);

    expect((await call("GET", base, owner.token)).body.webhooks).toEqual([hook]);

    // A post: the member sees the message from the webhook, in the channel, in history too.
    events.clear();
    const posted = await fetch(`${url}/api/webhooks/${hook.webhookId}/${token}`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ content: "deploy finished @everyone" }),
    });
    expect(posted.status).toBe(200);
    const sent = events.named("MESSAGE_CREATE");
    expect(sorted(...sent.map((e) => e.userId))).toEqual(sorted(owner.id, member.id));
    expect(sent[0]!.payload).toMatchObject({ channelId: generalId, content: "deploy finished @everyone", senderName: "Build Bot", mentionEveryone: false });
    const history = (await call("GET", `/api/messages/${generalId}`, member.token)).body;
    expect(JSON.stringify(history)).toContain("deploy finished @everyone");

    // Rename (blank keeps the name) and move; the link stays the same.
    const renamed = await call("PATCH", `${base}/${hook.webhookId}`, owner.token, { name: "CI", channelId: other });
    expect(renamed.body.webhook).toMatchObject({ name: "CI", channelId: other, url: hook.url });
    events.clear();
    await fetch(hook.url, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ content: "moved" }) });
    expect(events.named("MESSAGE_CREATE")[0]!.payload).toMatchObject({ channelId: other, senderName: "CI" });

    expect((await call("DELETE", `${base}/${hook.webhookId}`, owner.token)).status).toBe(200);
    expect((await call("GET", base, owner.token)).body.webhooks).toEqual([]);
    const gone = await fetch(hook.url, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ content: "x" }) });
    expect(gone.status).toBe(404);
  });

  it("refuses bad names, channels, secrets, bodies and floods, storing nothing", async () => {
    const { call, events, owner, serverId, generalId, url } = await community(0);
    const base = `/api/servers/${serverId}/webhooks`;
    const voice = (await call("POST", "/create_channel", owner.token, { serverId, name: "talk", type: "voice" })).body.channel.id as string;
    const refusals: [unknown, number][] = [
      [{ name: "", channelId: generalId }, 400],
      [{ name: "x".repeat(81), channelId: generalId }, 400],
      [{ name: "ok" }, 400],
      [{ name: "ok", channelId: voice }, 400],
      [{ name: "ok", channelId: "999" }, 404],
    ];
    for (const [body, status] of refusals) expect((await call("POST", base, owner.token, body)).status, JSON.stringify(body)).toBe(status);
    expect((await call("GET", base, owner.token)).body.webhooks).toEqual([]);

    const hook = (await call("POST", base, owner.token, { name: "x".repeat(80), channelId: generalId })).body.webhook;
    const post = (path: string, body: unknown) =>
      fetch(`${url}${path}`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
    const path = new URL(hook.url).pathname;
    const wrong = path.replace(/[^/]$/, (c) => (c === "A" ? "B" : "A"));
    events.clear();
    const bad: [string, unknown, number][] = [
      [wrong, { content: "hi" }, 404],
      [`/api/webhooks/999/${path.split("/").pop()}`, { content: "hi" }, 404],
      [path, { content: "   " }, 400],
      [path, { content: "x".repeat(2001) }, 400],
      [path, { content: "x".repeat(70_000) }, 413],
    ];
    for (const [p, body, status] of bad) expect((await post(p, body)).status, `${p} ${JSON.stringify(body).slice(0, 30)}`).toBe(status);
    expect(events.named("MESSAGE_CREATE")).toEqual([]);

    // The budget counts every post with the right secret (the two refused bodies above too);
    // the posts past it are refused with 429 and not stored.
    const left = WEBHOOK_POST_BUDGET.max - 2;
    for (let i = 0; i < left; i++) expect((await post(path, { content: `n${i}` })).status).toBe(200);
    const over = await post(path, { content: "one too many" });
    expect(over.status).toBe(429);
    expect(over.headers.get("retry-after")).toBeTruthy();
    expect(events.named("MESSAGE_CREATE")).toHaveLength(left);
  });

  it("need MANAGE_WEBHOOKS in the channel, and list only the channels the caller manages", async () => {
    const { call, owner, members, serverId, generalId } = await community(2);
    const [manager, plain] = members as [Person, Person];
    const base = `/api/servers/${serverId}/webhooks`;
    const secret = (await call("POST", "/create_channel", owner.token, { serverId, name: "secret", type: "text" })).body.channel.id as string;
    const role = (await call("POST", `/servers/${serverId}/roles`, owner.token, { name: "Hooks", permissions: bits("MANAGE_WEBHOOKS") })).body.role;
    await call("PUT", `/servers/${serverId}/members/${manager.id}/roles`, owner.token, { roles: [role.id] });
    await call("PUT", `/channels/${secret}/permissions/user/${manager.id}`, owner.token, { deny: String(PERMISSIONS.VIEW_CHANNELS) });
    const hidden = (await call("POST", base, owner.token, { name: "Hidden", channelId: secret })).body.webhook;

    expect((await call("GET", base, manager.token)).body.webhooks).toEqual([]);
    expect((await call("POST", base, manager.token, { name: "Mine", channelId: secret })).status).toBe(404);
    expect((await call("PATCH", `${base}/${hidden.webhookId}`, manager.token, { name: "x" })).status).toBe(404);
    expect((await call("DELETE", `${base}/${hidden.webhookId}`, manager.token)).status).toBe(404);
    const mine = await call("POST", base, manager.token, { name: "Mine", channelId: generalId });
    expect(mine.status).toBe(201);
    expect((await call("PATCH", `${base}/${mine.body.webhook.webhookId}`, manager.token, { channelId: secret })).status).toBe(404);
    expect((await call("GET", base, manager.token)).body.webhooks.map((w: { name: string }) => w.name)).toEqual(["Mine"]);
    expect((await call("GET", base, owner.token)).body.webhooks.map((w: { name: string }) => w.name)).toEqual(["Hidden", "Mine"]);
    expect((await call("GET", base, plain.token)).status).toBe(403);
  });
});
