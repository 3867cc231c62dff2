import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { community } from "./server-fixtures.js";

const APP = {
  name: "Scoreboard",
  description: "Keeps scores",
  redirect_uris: ["https://app.example/callback", "  ", "myapp://auth"],
  allowed_scopes: ["openid", "profile", "games"],
  website_url: "https://app.example",
  privacy_policy_url: "https://app.example/privacy",
  categories: ["games"],
  public: true,
};

describe("oauth2", () => {
  it("clients are their owner's alone, and the secret is answered only by create and regenerate", async () => {
    const { backend, call, owner, outsider } = await community(0);
    const created = await call("POST", "/oauth2/clients", owner.token, APP);
    expect(created.status).toBe(201);
    const { id, client_secret: secret } = created.body;
    expect(secret).toEqual(expect.any(String));
    expect(created.body).toMatchObject({ redirect_uris: ["https://app.example/callback", "myapp://auth"], client_type: "confidential", review_state: "pending", active: true });
    expect(JSON.stringify(backend.db.prepare("SELECT * FROM oauth2_clients").all())).not.toContain(secret);

    const listed = (await call("GET", "/oauth2/clients?page=1&limit=4", owner.token)).body;
    expect(listed).toMatchObject({ total: 1, page: 1, hasMore: false, documents: [{ id, name: "Scoreboard" }] });
    const updated = await call("PUT", `/oauth2/clients?client_id=${id}`, owner.token, { name: "Scores" });
    expect(updated.body).toMatchObject({ id, name: "Scores" });
    const regenerated = await call("POST", `/oauth2/clients/${id}/regenerate-secret`, owner.token);
    expect(regenerated.body.client_secret).not.toBe(secret);
    for (const answer of [listed, updated.body, (await call("GET", "/oauth2/clients", owner.token)).body]) {
      expect(JSON.stringify(answer)).not.toMatch(/client_secret/);
    }

    // Another user's client does not exist for them.
    expect((await call("GET", "/oauth2/clients", outsider.token)).body.documents).toEqual([]);
    for (const [method, path] of [
      ["PUT", `/oauth2/clients?client_id=${id}`],
      ["DELETE", `/oauth2/clients?client_id=${id}`],
      ["POST", `/oauth2/clients/${id}/regenerate-secret`],
      ["POST", `/oauth2/clients/${id}/resubmit`],
      ["GET", `/games/apps?client_id=${id}`],
    ] as const) {
      expect((await call(method, path, outsider.token, method === "GET" ? undefined : { name: "Mine" })).status, `${method} ${path}`).toBe(404);
    }
    expect((await call("DELETE", `/oauth2/clients?client_id=${id}`, owner.token)).status).toBe(200);
    expect((await call("GET", "/oauth2/clients", owner.token)).body.total).toBe(0);
  });

  it("refuses unsafe or malformed redirect URIs and fields", async () => {
    const { call, owner } = await community(0);
    const bad: Record<string, unknown>[] = [
      { redirect_uris: [] },
      { redirect_uris: ["   "] },
      { redirect_uris: ["/relative"] },
      { redirect_uris: ["https://app.example/cb#frag"] },
      ...["javascript:alert(1)", "data:text/html,x", "vbscript:x", "file:///etc/passwd", "blob:https://a.test/1", "JavaScript:alert(1)"].map((uri) => ({ redirect_uris: [uri] })),
      { name: "" },
      { allowed_scopes: ["admin"] },
      { logo_url: "javascript:alert(1)" },
      { client_type: "secret" },
    ];
    for (const body of bad) {
      const answer = await call("POST", "/oauth2/clients", owner.token, { ...APP, ...body });
      expect(answer.status, JSON.stringify(body)).toBe(400);
    }
    expect((await call("GET", "/oauth2/clients", owner.token)).body.total).toBe(0);
  });

  it("the consent flow checks the request, issues a single redirect with a code and the state, and discovery lists approved public apps", async () => {
    const { call, owner, outsider, url } = await community(0);
    const app = (await call("POST", "/oauth2/clients", owner.token, APP)).body;
    const query = (over: Record<string, string> = {}) =>
      new URLSearchParams({ client_id: app.id, redirect_uri: "https://app.example/callback", response_type: "code", scope: "openid games", state: "s t&1", ...over }).toString();

    const forwarded = await fetch(`${url}/oauth2/authorize?${query()}`, { redirect: "manual" });
    expect(forwarded.status).toBe(302);
    expect(forwarded.headers.get("location")).toMatch(new RegExp(`/oauth2/authorize\\?${query().replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`));

    const details = await call("GET", `/oauth2/authorize/details?${query()}`, outsider.token);
    expect(details.body).toMatchObject({ client: { name: "Scoreboard", verified: false, privacyUrl: "https://app.example/privacy" }, redirectHost: "app.example" });
    expect(details.body.scopes.map((s: { scope: string }) => s.scope)).toEqual(["openid", "games"]);
    const refusals: Record<string, string>[] = [
      { client_id: "nope" },
      { response_type: "token" },
      { redirect_uri: "https://app.example/callback/../evil" },
      { redirect_uri: "https://app.example.evil.net/callback" },
      { scope: "openid email" },
    ];
    for (const over of refusals) {
      const answer = await call("GET", `/oauth2/authorize/details?${query(over)}`, outsider.token);
      expect(answer.status, JSON.stringify(over)).toBe(400);
      expect(answer.body.error_description).toEqual(expect.any(String));
    }

    const decide = (approved: boolean) => call("POST", "/oauth2/authorize", outsider.token, { ...Object.fromEntries(new URLSearchParams(query())), approved });
    const yes = new URL((await decide(true)).body.redirect_url);
    expect(`${yes.origin}${yes.pathname}`).toBe("https://app.example/callback");
    expect(yes.searchParams.get("state")).toBe("s t&1");
    expect(yes.searchParams.get("code")).toMatch(/^[A-Za-z0-9_-]{43}$/);
    const again = new URL((await decide(true)).body.redirect_url);
    expect(again.searchParams.get("code")).not.toBe(yes.searchParams.get("code"));
    const no = new URL((await decide(false)).body.redirect_url);
    expect([...no.searchParams.entries()]).toEqual([["error", "access_denied"], ["state", "s t&1"]]);

    // Discovery lists only approved public apps.
    expect((await call("GET", "/oauth2/apps/discover", "")).body).toMatchObject({ apps: [], pagination: { totalPages: 1 } });
    await call("POST", `/api/dev/oauth2/clients/${app.id}/review`, "", { decision: "approved" });
    const found = (await call("GET", "/oauth2/apps/discover?verified=true&category=games&search=score", "")).body;
    expect(found.apps).toEqual([expect.objectContaining({ id: app.id, website: "https://app.example/callback", verified: true, permissions: { scopes: ["openid", "profile", "games"] } })]);
    expect((await call("GET", "/oauth2/apps/discover?category=social", "")).body.apps).toEqual([]);
    expect((await call("GET", "/oauth2/apps/categories", "")).body.categories).toContainEqual({ value: "games", label: "Games" });
  });

  it("a code is exchanged once, by its client with its secret and verifier, for a token that reads what the scopes allow", async () => {
    const { backend, call, owner, outsider } = await community(0);
    const created = (await call("POST", "/oauth2/clients", owner.token, APP)).body;
    const other = (await call("POST", "/oauth2/clients", owner.token, APP)).body;
    const verifier = "a-verifier-of-enough-length-for-the-test-0123456789";
    const challenge = createHash("sha256").update(verifier).digest("base64url");
    const codeFor = async (extra: Record<string, string> = {}) => {
      const answer = await call("POST", "/oauth2/authorize", outsider.token, {
        client_id: created.id, redirect_uri: "https://app.example/callback", response_type: "code", scope: "openid profile", approved: true, ...extra,
      });
      return new URL(answer.body.redirect_url).searchParams.get("code")!;
    };
    const exchange = (fields: Record<string, string>) =>
      call("POST", "/oauth2/token", "", { grant_type: "authorization_code", client_id: created.id, client_secret: created.client_secret, redirect_uri: "https://app.example/callback", ...fields });

    const code = await codeFor({ code_challenge: challenge, code_challenge_method: "S256" });
    const refused: [Record<string, string>, number, string][] = [
      [{ code, client_secret: "wrong" }, 401, "INVALID_CLIENT"],
      [{ code, client_id: other.id, client_secret: other.client_secret }, 400, "INVALID_GRANT"],
    ];
    for (const [fields, status, error] of refused) {
      const answer = await exchange(fields);
      expect([answer.status, answer.body.error], JSON.stringify(fields)).toEqual([status, error]);
    }
    // The code was taken by the refused exchange of another client: it is spent.
    expect((await exchange({ code, code_verifier: verifier })).body.error).toBe("INVALID_GRANT");

    const stale = await codeFor({ code_challenge: challenge, code_challenge_method: "S256" });
    backend.db.prepare("UPDATE oauth2_codes SET expires_at = 0 WHERE used_at IS NULL").run();
    expect((await exchange({ code: stale, code_verifier: verifier })).body.error).toBe("INVALID_GRANT");
    const fresh = await codeFor({ code_challenge: challenge, code_challenge_method: "S256" });
    expect((await exchange({ code: fresh, code_verifier: "not-it" })).body.error).toBe("INVALID_GRANT");
    const good = await codeFor({ code_challenge: challenge, code_challenge_method: "S256" });
    const token = await exchange({ code: good, code_verifier: verifier });
    expect(token.body).toMatchObject({ token_type: "Bearer", scope: "openid profile", expires_in: 3600 });
    expect((await exchange({ code: good, code_verifier: verifier })).body.error).toBe("INVALID_GRANT");
    const info = await call("GET", "/oauth2/userinfo", token.body.access_token);
    expect(info.body).toMatchObject({ sub: outsider.id, preferred_username: expect.any(String) });
    expect(info.body).not.toHaveProperty("email");
    expect((await call("GET", "/oauth2/userinfo", "nope")).status).toBe(401);
  });

  it("app games belong to the client's owner, with https addresses and 1 to 16 players", async () => {
    const { call, owner } = await community(0);
    const app = (await call("POST", "/oauth2/clients", owner.token, APP)).body;
    const game = { clientId: app.id, name: "Tic", embedUrl: "https://games.test/tic", minPlayers: 2, maxPlayers: 2 };
    const bad: Record<string, unknown>[] = [
      { name: "" },
      { embedUrl: "" },
      { embedUrl: "http://games.test/tic" },
      { iconUrl: "javascript:alert(1)" },
      { minPlayers: 0 },
      { maxPlayers: 17 },
      { minPlayers: 4, maxPlayers: 2 },
    ];
    for (const over of bad) expect((await call("POST", "/games/apps", owner.token, { ...game, ...over })).status, JSON.stringify(over)).toBe(400);
    const made = (await call("POST", "/games/apps", owner.token, game)).body.game;
    expect(made).toMatchObject({ name: "Tic", minPlayers: 2, maxPlayers: 2, supportsSpectators: false });
    const edited = await call("PUT", `/games/apps/${made.id}`, owner.token, { ...game, name: "Tac", maxPlayers: 4 });
    expect(edited.body.game).toMatchObject({ name: "Tac", maxPlayers: 4 });
    expect((await call("GET", `/games/apps?client_id=${app.id}`, owner.token)).body.games).toHaveLength(1);
    expect((await call("DELETE", `/games/apps/${made.id}`, owner.token)).status).toBe(200);
    expect((await call("GET", `/games/apps?client_id=${app.id}`, owner.token)).body.games).toEqual([]);
  });
});
