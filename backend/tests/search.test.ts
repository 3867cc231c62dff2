// The global search answers only with what the caller may see: their own servers, the channels of
// those the permission model lets them view, their friends and people who share a server with them,
// and their own direct conversations.
import { describe, expect, it } from "vitest";
import { town } from "./people-fixtures.js";
import { community } from "./server-fixtures.js";

type Hit = { id: string; type: string; name: string; serverId?: string; serverName?: string };

describe("global search", () => {
  it("finds servers, viewable channels and people the caller shares a server with, and nothing else", async () => {
    const { call, owner, members, outsider, serverId, person } = await community(1);
    const member = members[0]!;
    const search = async (token: string, q: string, limit?: number) => {
      const answer = await call("GET", `/api/search/global?q=${encodeURIComponent(q)}${limit ? `&limit=${limit}` : ""}`, token);
      expect(answer.status).toBe(200);
      return answer.body as { results: Hit[]; users: { id: string; username: string }[]; conversations: unknown[] };
    };
    const names = (hits: Hit[], type: string) => hits.filter((hit) => hit.type === type).map((hit) => hit.name);

    const hidden = await call("POST", "/create_channel", owner.token, { serverId, name: "plans-private", type: "text", isPrivate: true });
    await call("POST", "/create_channel", owner.token, { serverId, name: "Plans", type: "text" });
    // The outsider's own server and channel share the word; a stranger shares nothing.
    const elsewhere = await call("POST", "/create_server", outsider.token, { name: "Plans Elsewhere" });
    await call("POST", "/create_channel", outsider.token, { serverId: elsewhere.body.server_id, name: "plans-too", type: "text" });
    await person();

    const byMember = await search(member.token, "PLAN");
    expect(names(byMember.results, "channel")).toEqual(["Plans"]);
    expect(byMember.results.find((hit) => hit.type === "channel")).toMatchObject({ serverId, serverName: "Guild" });
    expect(names(byMember.results, "server")).toEqual([]);
    expect(names((await search(owner.token, "plan")).results, "channel")).toEqual(["Plans", "plans-private"]);
    expect(hidden.body.channel.name).toBe("plans-private");

    // People: whoever shares a server, never the caller, never someone who shares none.
    const ownerName = (await call("GET", `/get_profile?userId=${owner.id}`, owner.token)).body.user.username as string;
    const outsiderName = (await call("GET", `/get_profile?userId=${outsider.id}`, owner.token)).body.user.username as string;
    const found = await search(member.token, ownerName.toUpperCase());
    expect(found.users.map((user) => user.id)).toEqual([owner.id]);
    expect(found.results.filter((hit) => hit.type === "user").map((hit) => hit.id)).toEqual([owner.id]);
    expect((await search(owner.token, ownerName)).users).toEqual([]);
    expect((await search(member.token, outsiderName)).users).toEqual([]);
    expect((await search(member.token, "user_")).users.map((user) => user.id)).toEqual([owner.id]);

    expect(names((await search(member.token, "gUiL")).results, "server")).toEqual(["Guild"]);
    expect(names((await search(outsider.token, "plans")).results, "server")).toEqual(["Plans Elsewhere"]);
    expect((await search(member.token, "   ")).results).toEqual([]);
    expect(byMember.conversations).toEqual([]);
  });

  it("limits each kind, treats the query as plain text, and refuses what is not a query", async () => {
    const { call, owner, serverId } = await community(0);
    for (let i = 0; i < 4; i++) await call("POST", "/create_channel", owner.token, { serverId, name: `room-${i}`, type: "text" });
    const get = (query: string) => call("GET", `/api/search/global?${query}`, owner.token);
    expect((await get("q=room&limit=2")).body.results.map((hit: Hit) => hit.name)).toEqual(["room-0", "room-1"]);
    for (const q of ["%", "_", "' OR 1=1 --", "room-0'"]) expect((await get(`q=${encodeURIComponent(q)}`)).body.results).toEqual([]);
    expect((await get(`q=${"x".repeat(101)}`)).status).toBe(400);
    expect((await get("q=room&limit=0")).status).toBe(400);
    expect((await call("GET", "/api/search/global?q=room", "")).status).toBe(401);
  });
});

describe("global search of people and conversations", () => {
  it("finds friends without a shared server, and only the caller's own conversations by their messages", async () => {
    const { call, people, befriend, dm } = await town();
    const [ann, bob, cat] = await people(3);
    await befriend(ann, bob);
    await befriend(bob, cat);
    const search = async (who: typeof ann, q: string) => {
      const answer = await call("GET", `/api/search/global?q=${encodeURIComponent(q)}`, who.token);
      expect(answer.status).toBe(200);
      return answer.body as { results: { id: string; type: string }[]; users: { id: string }[]; conversations: Record<string, unknown>[] };
    };

    // A friend is found although no server is shared; a friend of a friend is not.
    const byName = await search(ann, bob.username.toUpperCase());
    expect(byName.users.map((user) => user.id)).toEqual([bob.id]);
    expect(byName.results.filter((hit) => hit.type === "user").map((hit) => hit.id)).toEqual([bob.id]);
    expect((await search(ann, cat.username)).users).toEqual([]);

    const first = await dm(ann, bob, { content: "Meet at the Lighthouse" });
    await dm(bob, ann, { content: "which lighthouse?" });
    await dm(ann, bob, { content: "the old one" });
    await dm(bob, cat, { content: "lighthouse party tonight" });
    expect(first.status).toBe(200);

    const found = await search(ann, "LIGHTHOUSE");
    expect(found.conversations).toEqual([
      {
        userId: bob.id,
        name: bob.name,
        username: bob.username,
        avatarUrl: expect.any(String),
        messageCount: 2,
        matchingMessages: [
          { messageId: expect.any(String), contentPreview: "which lighthouse?", createdAt: expect.any(String) },
          { messageId: expect.any(String), contentPreview: "Meet at the Lighthouse", createdAt: expect.any(String) },
        ],
      },
    ]);
    expect((await search(cat, "lighthouse")).conversations.map((hit) => hit.userId)).toEqual([bob.id]);
    for (const q of ["%", "_", "' OR 1=1 --"]) expect((await search(ann, q)).conversations).toEqual([]);
  });
});
