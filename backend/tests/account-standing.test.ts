import { describe, expect, it } from "vitest";
import { client, signedInAccount, startBackend } from "./helpers.js";
import { authenticatedSocket } from "./realtime-helpers.js";
import { rest } from "./server-fixtures.js";

const thisYear = new Date().getUTCFullYear();

describe("birth year", () => {
  it("is asked of an account without one, checked, and kept private", async () => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const call = rest(url);
    const { login } = await signedInAccount(api);
    const token = login.accessToken;
    backend.db.prepare("UPDATE users SET birth_year = NULL WHERE id = ?").run(login.profile.id);
    expect((await api.get("/api/auth/status", token)).body.needsBirthYear).toBe(true);
    expect((await call("GET", "/api/users/@me/birth", token)).body).toMatchObject({ birthYear: null, privateBirthday: null });

    for (const birthYear of [1899, thisYear + 1, 1990.5, "19x0", null]) {
      const refused = await call("PUT", "/api/users/@me/birth-year", token, { birthYear });
      expect([refused.status, refused.body.error], String(birthYear)).toEqual([400, "INVALID_BIRTH_YEAR"]);
    }
    // Exactly thirteen is old enough.
    expect((await call("PUT", "/api/users/@me/birth-year", token, { birthYear: thisYear - 13 })).body).toEqual({
      success: true,
      birthYear: thisYear - 13,
    });
    expect((await api.get("/api/auth/status", token)).body.needsBirthYear).toBe(false);
    expect((await call("GET", "/api/users/@me/birth", token)).body.birthYear).toBe(thisYear - 13);
    expect(JSON.stringify((await api.get(`/get_profile?userId=${login.profile.id}`)).body)).not.toContain(String(thisYear - 13));
  });

  it("under thirteen disables the account and signs it out everywhere", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const call = rest(url);
    const { account, login } = await signedInAccount(api);
    const other = await api.post("/api/auth/login", { email: account.email, password: account.password });
    const { socket } = await authenticatedSocket(url, other.body.accessToken);

    const refused = await call("PUT", "/api/users/@me/birth-year", login.accessToken, { birthYear: thisYear - 12 });
    expect([refused.status, refused.body.type]).toEqual([403, "account_underage"]);
    expect((await socket.next("FORCE_LOGOUT")).payload.reason).toBe("account_underage");
    expect((await api.get("/api/auth/status", login.accessToken)).status).toBe(401);
    expect((await api.post("/api/auth/refresh", { refreshToken: other.body.refreshToken })).body.error).toBe("SESSION_REVOKED");
    const again = await api.post("/api/auth/login", { email: account.email, password: account.password });
    expect(again.body).toMatchObject({ error: "ACCOUNT_DISABLED", type: "account_disabled", reason: "underage" });
  });
});

describe("the waiting page's check", () => {
  it("answers 403 with the waiting page's type while the account is under review or disabled, and lists servers once let in", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const { account, login } = await signedInAccount(api);
    const setState = (state: string, reason?: string) => api.post("/api/dev/accounts/state", { email: account.email, state, reason });

    for (const [state, reason, type] of [
      ["pending_review", undefined, "pending_verification"],
      ["disabled", "underage", "account_disabled"],
    ] as const) {
      expect((await setState(state, reason)).status).toBe(200);
      for (const path of ["/discover/servers", "/api/auth/status"]) {
        const answer = await api.get(path, login.accessToken);
        expect([answer.status, answer.body.type, answer.body.reason], `${state} ${path}`).toEqual([403, type, reason]);
      }
    }
    await setState("active");
    const open = await api.get("/discover/servers", login.accessToken);
    expect(open.status).toBe(200);
    expect(open.body).toMatchObject({ servers: [], hasNext: false, hasPrev: false });
    expect((await setState("deleted")).status).toBe(400);
  });
});

describe("the public server directory", () => {
  it("lists public servers by keyword, category and tag, sorted and paged", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const call = rest(url);
    const [alice, bob] = [(await signedInAccount(api)).login, (await signedInAccount(api)).login];
    const make = async (token: string, name: string, extra: object) => {
      const created = await call("POST", "/create_server", token, { name });
      await call("POST", "/update_server", token, { server_id: created.body.server_id, ...extra });
      return created.body as { server_id: string; invite_code: string };
    };
    const books = await make(alice.accessToken, "Book Nook", { category: "Creative", tags: ["Reading"], description: "100% novels" });
    await make(alice.accessToken, "Chess Club", { category: "Gaming", tags: ["strategy"] });
    await make(alice.accessToken, "Secret Society", { type: "private" });
    await make(bob.accessToken, "Board Games", { category: "Gaming", tags: ["strategy", "dice"] });
    await call("POST", "/join_server_by_invite", bob.accessToken, { invite_code: books.invite_code });

    const names = async (query: string) =>
      ((await api.get(`/discover/servers?${query}`, bob.accessToken)).body.servers as { name: string }[]).map((s) => s.name);
    expect(await names("")).toEqual(["Book Nook", "Board Games", "Chess Club"]);
    expect(await names("sort=oldest")).toEqual(["Book Nook", "Chess Club", "Board Games"]);
    expect(await names("sort=newest")).toEqual(["Board Games", "Chess Club", "Book Nook"]);
    expect(await names("keyword=%25")).toEqual(["Book Nook"]); // "%" is matched as itself
    expect(await names("keyword=GAMES")).toEqual(["Board Games"]);
    expect(await names("category=Gaming&sort=oldest")).toEqual(["Chess Club", "Board Games"]);
    expect(await names("tag=STRATEGY&keyword=chess")).toEqual(["Chess Club"]);

    const first = (await api.get("/discover/servers?limit=2&sort=oldest", bob.accessToken)).body;
    expect(first).toMatchObject({ hasNext: true, hasPrev: false, nextOffset: 2 });
    expect(first.servers[0]).toMatchObject({ name: "Book Nook", isMember: true, memberCount: 2, category: "Creative", tags: ["Reading"] });
    expect(first.servers[1].isMember).toBe(false);
    const second = (await api.get("/discover/servers?limit=2&offset=2&sort=oldest", bob.accessToken)).body;
    expect(second).toMatchObject({ hasNext: false, hasPrev: true, prevOffset: 0, servers: [{ name: "Board Games" }] });
    expect((await api.get("/discover/servers?limit=0", bob.accessToken)).status).toBe(400);
  });
});
