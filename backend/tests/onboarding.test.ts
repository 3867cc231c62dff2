import { describe, expect, it } from "vitest";
import { insertLanguagePack } from "../src/domain/languagePacks.js";
import { recordMojoAward } from "../src/domain/mojo.js";
import { setInterestTags, setStarterServer } from "../src/domain/onboarding.js";
import { isMember } from "../src/domain/servers.js";
import { community, type Person } from "./server-fixtures.js";

describe("onboarding", () => {
  it("joins the starter server of the language and offers tagged public servers by interest, never to a banned user", async () => {
    const c = await community(1);
    const { backend, call, owner, serverId, person, events } = c;
    const [member] = c.members as [Person];
    const make = async (name: string, type: "public" | "private", tags: string[]) => {
      const id = (await call("POST", "/create_server", owner.token, { name, type })).body.server_id as string;
      setInterestTags(backend.db, id, tags);
      return id;
    };
    const art = await make("Art Club", "public", ["art", "music"]);
    const games = await make("Games", "public", ["gaming"]);
    const hidden = await make("Hidden", "private", ["gaming"]);
    setInterestTags(backend.db, serverId, []);
    setStarterServer(backend.db, "en", games);
    backend.db.prepare("INSERT INTO server_bans (server_id, user_id, reason, created_at) VALUES (?, ?, '', 0) ON CONFLICT DO NOTHING").run(games, member.id);

    const newcomer = await person();
    const servers = async (who: Person, query = "") => (await call("GET", `/api/onboarding/servers?lang=en${query}`, who.token)).body;
    // Only tagged public servers, with the interests they offer in the known order.
    expect(await servers(newcomer)).toMatchObject({
      success: true,
      interests: ["gaming", "art", "music"],
      servers: [
        { serverId: art, name: "Art Club", isMember: false, interests: ["art", "music"] },
        { serverId: games, name: "Games", isMember: false, interests: ["gaming"] },
      ],
    });
    expect((await servers(newcomer, "&interests=music,study")).servers.map((s: { serverId: string }) => s.serverId)).toEqual([art]);
    expect((await servers(newcomer, "&interests=bad%20id")).servers).toBeUndefined();
    expect((await call("GET", "/api/onboarding/servers?lang=e1", newcomer.token)).status).toBe(400);
    expect((await call("GET", "/api/onboarding/servers", "")).status).toBe(401);

    // A language with no starter server joins nothing; "en-GB" reads "en" and joins the starter server once.
    expect((await call("POST", "/api/onboarding/auto-join", newcomer.token, { lang: "fr" })).body).toEqual({ success: true, joined: false, serverId: null });
    events.clear();
    expect((await call("POST", "/api/onboarding/auto-join", newcomer.token, { lang: "en-GB" })).body).toEqual({ success: true, joined: true, serverId: games });
    expect(isMember(backend.db, games, newcomer.id)).toBe(true);
    expect(events.sent.some((e) => e.event === "SERVER_READY" && e.userId === newcomer.id)).toBe(true);
    expect((await call("POST", "/api/onboarding/auto-join", newcomer.token, { lang: "en" })).body).toMatchObject({ joined: false, serverId: games });
    expect((await servers(newcomer)).servers.find((s: { serverId: string }) => s.serverId === games).isMember).toBe(true);

    // A banned user is neither offered the server nor joined to it, by starter or by id.
    expect((await servers(member)).servers.map((s: { serverId: string }) => s.serverId)).toEqual([art]);
    expect((await call("POST", "/api/onboarding/auto-join", member.token, { lang: "en" })).status).toBe(403);
    expect((await call("POST", "/join_server_by_invite", member.token, { server_id: games, join_type: "server_id" })).status).toBe(403);
    expect((await call("POST", "/join_server_by_invite", newcomer.token, { server_id: hidden, join_type: "server_id" })).status).toBe(403);
    expect(isMember(backend.db, games, member.id) || isMember(backend.db, hidden, newcomer.id)).toBe(false);
    expect((await call("POST", "/join_server_by_invite", newcomer.token, { server_id: art, join_type: "server_id" })).status).toBe(200);
  });

  it("answers the reputation summary from the stored awards and remembers the strip's dismissal", async () => {
    const { backend, call, owner, outsider } = await community(0);
    const now = Date.now();
    recordMojoAward(backend.db, owner.id, "first_friend", 25, now - 3 * 86_400_000);
    recordMojoAward(backend.db, owner.id, "reaction_received_daily", 5, now - 2 * 86_400_000);
    recordMojoAward(backend.db, owner.id, "reaction_received_daily", 5, now);
    const mojo = async (who: Person) => (await call("GET", "/api/users/@me/mojo", who.token)).body.mojo;
    expect(await mojo(owner)).toMatchObject({ total: 35, dailyCap: 20, stripDismissed: false, levels: [], rules: [] });
    expect((await mojo(owner)).awards.map((a: { ruleKey: string }) => a.ruleKey)).toEqual(["first_friend", "reaction_received_daily", "reaction_received_daily"]);
    // Nobody else's awards count, and the day's earnings hold only today's daily awards.
    expect(await mojo(outsider)).toMatchObject({ total: 0, dailyEarned: 0, awards: [] });
    expect((await mojo(owner)).dailyEarned).toBe(5);
    expect((await call("POST", "/api/users/@me/mojo/dismiss", owner.token)).body).toEqual({ success: true });
    expect((await call("POST", "/api/users/@me/mojo/dismiss", owner.token)).status).toBe(200);
    expect((await mojo(owner)).stripDismissed).toBe(true);
    expect((await mojo(outsider)).stripDismissed).toBe(false);
  });

  it("browses approved language packs, applies one as the active pack and clears it", async () => {
    const { backend, call, owner, outsider } = await community(0);
    const now = Date.now();
    insertLanguagePack(backend.db, { packId: "es1", locale: "es", localeName: "Español", authorId: owner.id, downloadCount: 3, catalog: { a: "Hola" }, now });
    insertLanguagePack(backend.db, { packId: "es2", locale: "es", localeName: "Oficial", authorId: null, isOfficial: true, catalog: {}, now });
    insertLanguagePack(backend.db, { packId: "de1", locale: "de", localeName: "Deutsch", authorId: owner.id, status: "pending", catalog: {}, now });
    const browse = (await call("GET", "/api/language-packs/browse?limit=50", outsider.token)).body;
    expect(browse.packs.map((p: { pack_id: string; is_official: boolean }) => [p.pack_id, p.is_official])).toEqual([["es2", true], ["es1", false]]);
    expect((await call("GET", "/api/language-packs/browse?locale=de", outsider.token)).body.packs).toEqual([]);
    expect((await call("GET", "/api/language-packs/browse/es1/catalog", outsider.token)).body.catalog).toEqual({ a: "Hola" });

    expect((await call("POST", "/api/language-packs/de1/apply", outsider.token)).status).toBe(404);
    expect((await call("POST", "/api/language-packs/es1/apply", outsider.token)).body).toEqual({ success: true, locale: "es" });
    expect((await call("GET", "/api/language-packs/active", outsider.token)).body.active).toMatchObject({ pack_id: "es1", locale: "es" });
    expect((await call("GET", "/api/language-packs/active", owner.token)).body.active).toBeNull();
    expect((await call("DELETE", "/api/language-packs/active", outsider.token)).body).toEqual({ success: true });
    expect((await call("GET", "/api/language-packs/active", outsider.token)).body.active).toBeNull();
  });
});
