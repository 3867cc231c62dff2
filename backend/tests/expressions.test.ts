// Custom emoji, stickers and personal emoji: types from the bytes, sizes, names, who may change
// what, slots, resolving ids, and how the files are served.
import { describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { startGifProvider } from "./gif-provider.js";
import { community, type Person } from "./server-fixtures.js";

/** A 1 × 1 PNG, padded with a trailing chunk to `size` bytes when asked. */
function png(size = 0): Buffer {
  const base = Buffer.from(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
    "base64",
  );
  return size > base.length ? Buffer.concat([base, Buffer.alloc(size - base.length)]) : base;
}
const GIF = Buffer.from("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==", "base64");
const gif = (size: number) => Buffer.concat([GIF, Buffer.alloc(Math.max(0, size - GIF.length))]);
const LOTTIE = Buffer.from(JSON.stringify({ v: "5.7.4", fr: 30, ip: 0, op: 60, w: 100, h: 100, layers: [] }));
const KIB = 1024;

async function send(url: string, route: string, who: Person, fields: Record<string, string>, bytes: Buffer, filename = "pic.bin") {
  const form = new FormData();
  for (const [name, value] of Object.entries(fields)) form.append(name, value);
  form.append("file", new Blob([bytes], { type: "application/octet-stream" }), filename);
  const response = await fetch(`${url}${route}`, { method: "POST", headers: { Authorization: `Bearer ${who.token}` }, body: form });
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  return { status: response.status, body: (await response.json()) as any };
}

describe("server emoji and stickers", () => {
  it("take pictures by their bytes within the size and name rules, for members to read", async () => {
    const { url, call, owner, members, outsider, serverId } = await community(1);
    const [member] = members as [Person];
    const route = `/api/servers/${serverId}/emojis`;
    const cases: [Record<string, string>, Buffer, number, string?][] = [
      [{ name: "party_1" }, png(), 200],
      [{ name: "big" }, png(300 * KIB), 413, "FILE_TOO_LARGE"],
      [{ name: "moving" }, gif(9 * 1024 * KIB), 200],
      [{ name: "too moving" }, gif(10), 400, "INVALID_EMOJI_NAME"],
      [{ name: "x".repeat(33) }, png(), 400, "INVALID_EMOJI_NAME"],
      [{}, png(), 400, "INVALID_EMOJI_NAME"],
      [{ name: "html" }, Buffer.from("<html><script>alert(1)</script></html>"), 415, "UNSUPPORTED_FILE_TYPE"],
    ];
    for (const [fields, bytes, status, code] of cases) {
      const answer = await send(url, route, owner, fields, bytes);
      expect(answer.status, JSON.stringify(fields)).toBe(status);
      if (code) expect(answer.body.error).toBe(code);
    }
    const list = await call("GET", route, member.token);
    expect(list.body.map((e: { name: string; animated: boolean }) => [e.name, e.animated])).toEqual([
      ["party_1", false],
      ["moving", true],
    ]);
    expect((await call("GET", route, outsider.token)).status).toBe(404);
    // Served by the name the server gave it, with its recognised type and without sniffing.
    const file = await fetch(list.body[0].url);
    expect(file.headers.get("content-type")).toBe("image/png");
    expect(file.headers.get("x-content-type-options")).toBe("nosniff");
    expect((await call("DELETE", `${route}/${list.body[0].id}`, owner.token)).status).toBe(200);
    expect((await call("DELETE", `${route}/${list.body[0].id}`, owner.token)).status).toBe(404);
  });

  it("let a role with MANAGE_EXPRESSIONS add stickers, Lottie JSON among them, served as JSON", async () => {
    const { url, call, owner, members, serverId } = await community(1);
    const [member] = members as [Person];
    const role = (await call("POST", `/servers/${serverId}/roles`, owner.token, { name: "Art", permissions: Number(PERMISSIONS.MANAGE_EXPRESSIONS) })).body.role;
    const route = `/api/servers/${serverId}/stickers`;
    expect((await send(url, route, member, { name: "wave" }, png())).status).toBe(403);
    await call("PUT", `/servers/${serverId}/members/${member.id}/roles`, owner.token, { roles: [role.id] });
    const cases: [Record<string, string>, Buffer, number][] = [
      [{ name: "wave", description: "Hello there", tags: "hi,hello" }, png(), 200],
      [{ name: "anim" }, LOTTIE, 200],
      [{ name: "too big" }, png(600 * KIB), 413],
      [{ name: "x".repeat(33) }, png(), 400],
      [{ name: "long", description: "d".repeat(101) }, png(), 400],
      [{ name: "text" }, Buffer.from('{"not":"lottie"}'), 415],
    ];
    for (const [fields, bytes, status] of cases) expect((await send(url, route, member, fields, bytes)).status, fields.name).toBe(status);
    const list = (await call("GET", route, owner.token)).body;
    expect(list.map((s: { name: string; format: string; tags: string }) => [s.name, s.format, s.tags])).toEqual([
      ["wave", "png", "hi,hello"],
      ["anim", "lottie", ""],
    ]);
    expect(list[1].url).toMatch(/\.json$/);
    const json = await fetch(list[1].url);
    expect(json.headers.get("content-type")).toBe("application/json");
    expect(json.headers.get("content-security-policy")).toContain("sandbox");
  });
});

describe("personal emoji", () => {
  it("belong to their owner, within the account's slots, and resolve for anyone", async () => {
    const { url, call, owner, members, serverId } = await community(1, { VELMOR_PERSONAL_EMOJI_SLOTS: "2" });
    const [member] = members as [Person];
    const route = "/api/users/@me/emojis";
    const first = await send(url, route, owner, { name: "mine" }, png());
    expect(first.status, JSON.stringify(first.body)).toBe(200);
    expect(first.body).toMatchObject({ name: "mine", animated: false, url: expect.stringMatching(/\/files\/expressions\//) });
    expect((await send(url, route, owner, { name: "still" }, png(300 * KIB))).status).toBe(413);
    expect((await send(url, route, owner, { name: "second" }, gif(100))).status).toBe(200);
    const third = await send(url, route, owner, { name: "third" }, png());
    expect([third.status, third.body.error]).toEqual([403, "EMOJI_SLOTS_FULL"]);
    expect((await call("GET", route, owner.token)).body.map((e: { name: string }) => e.name)).toEqual(["mine", "second"]);
    expect((await call("GET", route, member.token)).body).toEqual([]);
    // Another user can neither rename nor delete it.
    expect((await call("PATCH", `${route}/${first.body.id}`, member.token, { name: "taken" })).status).toBe(404);
    expect((await call("DELETE", `${route}/${first.body.id}`, member.token)).status).toBe(404);
    expect((await call("PATCH", `${route}/${first.body.id}`, owner.token, { name: "bad name" })).status).toBe(400);
    expect((await call("PATCH", `${route}/${first.body.id}`, owner.token, { name: "renamed" })).status).toBe(200);

    const serverEmoji = await send(url, `/api/servers/${serverId}/emojis`, owner, { name: "guild" }, png());
    const ids = [first.body.id, serverEmoji.body.id, "999", "unknown"];
    const resolved = await fetch(`${url}/api/emojis/resolve?ids=${ids.map(encodeURIComponent).join(",")}`);
    expect(resolved.status).toBe(200);
    const records = (await resolved.json()) as { id: string; name: string }[];
    expect(records.map((r) => [r.id, r.name]).sort()).toEqual(
      [
        [first.body.id, "renamed"],
        [serverEmoji.body.id, "guild"],
      ].sort(),
    );
    const tooMany = Array.from({ length: 101 }, (_, i) => String(i)).join(",");
    expect((await call("GET", `/api/emojis/resolve?ids=${tooMany}`, "")).status).toBe(400);

    expect((await call("GET", "/get_profile?userId=" + owner.id, owner.token)).body.user.personalEmojiSlots).toBe(2);
    expect((await call("GET", "/get_profile?userId=" + owner.id, member.token)).body.user.personalEmojiSlots).toBeUndefined();
    expect((await call("DELETE", `${route}/${first.body.id}`, owner.token)).status).toBe(200);
  });
});

describe("stickers in messages", () => {
  it("keep only stickers of the sender's servers and outside stickers from the provider's media host", async () => {
    const media = "http://127.0.0.1:9/media";
    const { url, call, owner, members, outsider, serverId, generalId } = await community(1, { VELMOR_STICKER_MEDIA_HOSTS: "127.0.0.1:9" });
    const [member] = members as [Person];
    const own = (await send(url, `/api/servers/${serverId}/stickers`, owner, { name: "wave" }, png())).body;
    const elsewhere = (await call("POST", "/create_server", outsider.token, { name: "Other" })).body.server_id;
    const foreign = (await send(url, `/api/servers/${elsewhere}/stickers`, outsider, { name: "theirs" }, png())).body;
    const sent = await call("POST", "/send_message", member.token, {
      channelId: generalId,
      content: "",
      stickerIds: [own.id, foreign.id],
      externalStickers: [
        { id: "g1", name: "Hi", url: `${media}/hi.gif` },
        { id: "g2", name: "Far", url: "https://elsewhere.example/far.gif" },
      ],
    });
    expect(sent.status, JSON.stringify(sent.body)).toBe(200);
    const message = sent.body.message ?? sent.body;
    expect(message.stickerIds).toEqual([own.id]);
    expect(message.stickerItems).toEqual([
      { id: own.id, name: "wave", url: own.url, format: "png", serverId },
      { id: "g1", name: "Hi", url: `${media}/hi.gif`, format: "gif", external: true },
    ]);
    const nothing = await call("POST", "/send_message", member.token, { channelId: generalId, content: "", stickerIds: [foreign.id] });
    expect([nothing.status, nothing.body.error]).toEqual([400, "EMPTY_MESSAGE"]);
  });
});

describe("GIF and sticker search", () => {
  it("forwards to the provider in its answer form, keeps only web media addresses, and counts shares", async () => {
    const provider = await startGifProvider();
    try {
      const { call, owner } = await community(0, { VELMOR_GIF_PROVIDER_URL: provider.url, VELMOR_STICKER_PROVIDER_URL: provider.url });
      const search = await call("GET", "/api/tenor/search?q=cat&limit=1", owner.token);
      expect(search.status).toBe(200);
      expect(search.body.results).toHaveLength(1);
      expect(search.body.results[0].media_formats.gif.url).toBe(`${provider.url}/media/101.gif?cid=fixture`);
      expect(search.body.next).toBe("1");
      expect((await call("GET", "/api/tenor/search?q=cat&pos=1", owner.token)).body.results.map((r: { id: string }) => r.id)).toEqual(["102"]);
      expect((await call("GET", "/api/tenor/trending", owner.token)).body.results).toEqual(["cat", "party", "dog"]);
      expect((await call("GET", "/api/tenor/featured?limit=30", owner.token)).body.results).toHaveLength(4);
      expect((await call("GET", "/api/stickers/giphy/search?q=party&limit=30", owner.token)).body.results).toHaveLength(2);
      expect((await call("POST", "/api/tenor/share", owner.token, { id: "101", q: "cat" })).status).toBe(200);
      expect(provider.shares).toEqual([{ id: "101", q: "cat" }]);
      expect(provider.requests).toHaveLength(6);
      expect((await call("GET", "/api/tenor/search?q=cat", "")).status).toBe(401);
    } finally {
      await provider.close();
    }
  });

  it("answers 404 when no provider is set", async () => {
    const { call, owner } = await community(0);
    expect((await call("GET", "/api/tenor/search?q=cat", owner.token)).status).toBe(404);
    expect((await call("GET", "/api/stickers/giphy/trending", owner.token)).status).toBe(404);
  });
});
