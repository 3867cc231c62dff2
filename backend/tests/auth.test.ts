// Sign-in and sessions against a real server and SQLite file: registration, login outcomes,
// refresh rotation with its race and reuse rules, sign-out, and the gate of signed-in routes.
import { SignJWT } from "jose";
import { describe, expect, it } from "vitest";
import { DEMO_ACCOUNT, seed } from "../src/domain/seed.js";
import { client, jwtClaims, mailedToken, newAccount, PASSWORD, signedInAccount, startBackend } from "./helpers.js";

describe("register", () => {
  it("creates an unverified account, mails a link, and lets it sign in once confirmed", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const account = newAccount({ email: "New.Person@Example.test" });

    const registered = await api.post("/api/auth/register", account);
    expect(registered.status).toBe(201);
    expect(registered.body).toMatchObject({ success: true, emailVerified: false });
    expect(registered.body.accessToken).toBeUndefined();

    const refused = await api.post("/api/auth/login", { email: account.email, password: PASSWORD });
    expect(refused.status).toBe(403);
    expect(refused.body).toMatchObject({ error: "EMAIL_NOT_VERIFIED", email: account.email });

    // Resending works for the unverified address and answers the same for an unknown one.
    const resent = await api.post("/api/auth/resend-verification", { email: account.email });
    const unknown = await api.post("/api/auth/resend-verification", { email: "nobody@example.test" });
    expect(resent.body).toEqual(unknown.body);
    const mails = (await api.get(`/api/dev/mailbox?to=${encodeURIComponent("new.person@example.test")}`)).body.messages;
    expect(mails).toHaveLength(2);
    expect(mails[0].link).toBe(`http://127.0.0.1:4500/verify-email?token=${mails[0].token}`);

    const token = await mailedToken(api, account.email, "verify-email");
    expect((await api.post("/api/auth/verify-email", { token })).body).toMatchObject({ success: true });
    const reused = await api.post("/api/auth/verify-email", { token });
    expect(reused.status).toBe(400);
    expect(reused.body).toMatchObject({ error: "INVALID_TOKEN", message: expect.stringContaining("invalid") });

    // Addresses match without regard to case.
    const login = await api.post("/api/auth/login", { email: "new.person@EXAMPLE.test", password: PASSWORD });
    expect(login.status).toBe(200);
    expect(login.body).toMatchObject({ success: true, sessionId: expect.any(String), emailVerified: true });
    expect(login.body.profile).toMatchObject({ username: account.username, name: "Test User", emailVerified: true });
    const status = await api.get("/api/auth/status", login.body.accessToken);
    expect(status.body).toEqual({
      success: true,
      emailVerified: true,
      featureTourPending: true,
      needsBirthYear: false,
      totpEnabled: false,
    });
  });

  it.each([
    { change: { password: "short7!" }, status: 400, error: "WEAK_PASSWORD" },
    { change: { email: "no-dot@example" }, status: 400, error: "INVALID_EMAIL" },
    { change: { username: "two words" }, status: 400, error: "INVALID_USERNAME" },
    { change: { username: "ab" }, status: 400, error: "INVALID_USERNAME" },
    { change: { birthYear: undefined }, status: 400, error: "INVALID_BIRTH_YEAR" },
    { change: { birthYear: 1899 }, status: 400, error: "INVALID_BIRTH_YEAR" },
    { change: { birthYear: new Date().getUTCFullYear() - 5 }, status: 403, error: "UNDERAGE" },
    { change: { email: "TAKEN@example.test" }, status: 409, error: "EMAIL_TAKEN" },
    { change: { username: "Taken_Name" }, status: 409, error: "USERNAME_TAKEN" },
    { change: { name: 42 }, status: 400, error: "VALIDATION_ERROR" },
  ])("refuses $change with $status $error", async ({ change, status, error }) => {
    const { url } = await startBackend();
    const api = client(url);
    await api.post("/api/auth/register", newAccount({ email: "taken@example.test", username: "taken_name" }));
    const answer = await api.post("/api/auth/register", newAccount(change));
    expect(answer.status).toBe(status);
    expect(answer.body).toMatchObject({ error, message: expect.any(String) });
  });

  it("signs in at once when e-mail confirmation is switched off", async () => {
    const { url } = await startBackend({ VELMOR_REQUIRE_EMAIL_VERIFICATION: "off" });
    const answer = await client(url).post("/api/auth/register", newAccount());
    expect(answer.status).toBe(201);
    expect(answer.body).toMatchObject({ success: true, emailVerified: false, accessToken: expect.any(String) });
  });
});

describe("login", () => {
  it("answers the same refusal for an unknown address and a wrong password", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const { account } = await signedInAccount(api);
    const wrong = await api.post("/api/auth/login", { email: account.email, password: "wrong-password" });
    const unknown = await api.post("/api/auth/login", { email: "ghost@example.test", password: "wrong-password" });
    for (const answer of [wrong, unknown]) {
      expect(answer.status).toBe(401);
      expect(answer.body).toEqual({ error: "INVALID_CREDENTIALS", message: "Invalid email or password." });
    }
  });

  it("issues an access token with the claims the client reads", async () => {
    const { url } = await startBackend({ VELMOR_ACCESS_TOKEN_TTL: "5m" });
    const { account, login } = await signedInAccount(client(url));
    const claims = jwtClaims(login.accessToken);
    expect(claims).toMatchObject({
      uid: login.profile.id,
      sub: login.profile.id,
      email: account.email,
      username: account.username,
      aal: "aal1",
      sid: login.sessionId,
    });
    expect((claims.exp as number) - Math.floor(Date.now() / 1000)).toBeGreaterThan(290);
    expect((claims.exp as number) - Math.floor(Date.now() / 1000)).toBeLessThanOrEqual(300);
  });

  it("still signs the seeded demo account in", async () => {
    const { backend, url } = await startBackend();
    await seed(backend.db, { demoPassword: "demo-pass" });
    const answer = await client(url).post("/api/auth/login", { email: DEMO_ACCOUNT.email, password: "demo-pass" });
    expect(answer.status).toBe(200);
    expect(answer.body.profile).toMatchObject({ username: "demo", emailVerified: true });
  });
});

describe("refresh", () => {
  it("rotates the token, answers a race for one rotated moments ago, and revokes the session on reuse later", async () => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const { login } = await signedInAccount(api);

    const first = await api.post("/api/auth/refresh", { refreshToken: login.refreshToken });
    expect(first.status).toBe(200);
    expect(first.body).toMatchObject({ success: true, sessionId: login.sessionId });
    expect(first.body.refreshToken).not.toBe(login.refreshToken);
    expect(jwtClaims(first.body.accessToken).sid).toBe(login.sessionId);

    // A second window refreshing with the same token at the same moment loses the race only.
    const race = await api.post("/api/auth/refresh", { refreshToken: login.refreshToken });
    expect(race.body).toMatchObject({ error: "REFRESH_TOKEN_RACE" });
    const second = await api.post("/api/auth/refresh", { refreshToken: first.body.refreshToken });
    expect(second.status).toBe(200);

    // Later, past the race window (10 s by default), the first token comes back: a copy.
    backend.db.prepare("UPDATE refresh_tokens SET rotated_at = rotated_at - 60000 WHERE rotated_at IS NOT NULL").run();
    const replay = await api.post("/api/auth/refresh", { refreshToken: login.refreshToken });
    expect(replay.status).toBe(401);
    expect(replay.body).toMatchObject({ error: "REFRESH_TOKEN_REVOKED" });
    // The whole session is gone: its newest token and its access token are refused too.
    const newest = await api.post("/api/auth/refresh", { refreshToken: second.body.refreshToken });
    expect(newest.body).toMatchObject({ error: "SESSION_REVOKED" });
    expect((await api.get("/api/auth/status", second.body.accessToken)).body).toMatchObject({ error: "SESSION_REVOKED" });
  });

  it.each([
    { name: "an unknown token", token: "nope", error: "INVALID_REFRESH_TOKEN", status: 401 },
    { name: "no token", token: undefined, error: "VALIDATION_ERROR", status: 400 },
  ])("refuses $name", async ({ token, error, status }) => {
    const { url } = await startBackend();
    const answer = await client(url).post("/api/auth/refresh", { refreshToken: token });
    expect(answer.status).toBe(status);
    expect(answer.body.error).toBe(error);
  });

  it("refuses an expired refresh token and ends its session", async () => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const { login } = await signedInAccount(api);
    backend.db.prepare("UPDATE refresh_tokens SET expires_at = 0").run();
    const answer = await api.post("/api/auth/refresh", { refreshToken: login.refreshToken });
    expect(answer.body).toMatchObject({ error: "REFRESH_TOKEN_EXPIRED" });
    expect((await api.get("/api/auth/status", login.accessToken)).status).toBe(401);
  });
});

describe("sign-out and sessions", () => {
  it("lists sessions, signs out one (here or remotely) or all, and keeps others' sessions out of reach", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const { account, login: a } = await signedInAccount(api);
    const signIn = async () => (await api.post("/api/auth/login", { email: account.email, password: PASSWORD })).body;
    const b = await signIn();
    const c = await signIn();
    const d = await signIn();
    const other = (await signedInAccount(api)).login;

    const listed = await api.get("/api/auth/sessions", a.accessToken);
    expect(listed.body.sessions.map((s: { sessionId: string }) => s.sessionId).sort()).toEqual(
      [a.sessionId, b.sessionId, c.sessionId, d.sessionId].sort(),
    );
    expect(listed.body.sessions.find((s: { current: boolean }) => s.current).sessionId).toBe(a.sessionId);
    expect(listed.body.sessions[0]).toMatchObject({ ipAddress: "127.0.0.1", createdAt: expect.stringMatching(/Z$/) });

    // Sign-out names its own session only.
    const mismatch = await api.post("/api/auth/logout", { sessionId: b.sessionId }, a.accessToken);
    expect(mismatch.body.error).toBe("SESSION_MISMATCH");
    expect((await api.post("/api/auth/logout", { sessionId: a.sessionId }, a.accessToken)).body).toEqual({ success: true });
    expect((await api.post("/api/auth/refresh", { refreshToken: a.refreshToken })).body.error).toBe("SESSION_REVOKED");
    expect((await api.post("/api/auth/refresh", { refreshToken: b.refreshToken })).status).toBe(200);

    // Remote sign-out of one's own session; another user's session looks like none at all.
    expect((await api.delete(`/api/auth/sessions/${c.sessionId}`, b.accessToken)).body).toEqual({ success: true });
    expect((await api.delete(`/api/auth/sessions/${other.sessionId}`, b.accessToken)).status).toBe(404);
    expect((await api.post("/api/auth/refresh", { refreshToken: c.refreshToken })).body.error).toBe("SESSION_REVOKED");

    const all = await api.post("/api/auth/logout-all", {}, d.accessToken);
    expect(all.body).toEqual({ success: true, revoked: 2 });
    expect((await api.get("/api/auth/status", d.accessToken)).body.error).toBe("SESSION_REVOKED");
    expect((await api.get("/api/auth/status", other.accessToken)).status).toBe(200);
  });

  it("accepts an expired access token for sign-out", async () => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const { login } = await signedInAccount(api);
    const hourAgo = Math.floor(Date.now() / 1000) - 3600;
    const expired = await new SignJWT({ ...jwtClaims(login.accessToken), iat: hourAgo - 900, exp: hourAgo })
      .setProtectedHeader({ alg: "HS256" })
      .sign(backend.ctx.auth.keys.jwt);
    expect((await api.get("/api/auth/status", expired)).body.error).toBe("TOKEN_EXPIRED");
    expect((await api.post("/api/auth/logout", { sessionId: login.sessionId }, expired)).status).toBe(200);
    expect((await api.post("/api/auth/refresh", { refreshToken: login.refreshToken })).body.error).toBe("SESSION_REVOKED");
  });
});

describe("the signed-in gate", () => {
  it("takes identity from a valid token only", async () => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const { login } = await signedInAccount(api);
    const claims = jwtClaims(login.accessToken);
    const sign = (key: string, alg = "HS256", extra = {}) =>
      new SignJWT({ ...claims, ...extra }).setProtectedHeader({ alg }).sign(new TextEncoder().encode(key));
    const [header, payload] = login.accessToken.split(".");
    const unsigned = `${Buffer.from('{"alg":"none","typ":"JWT"}').toString("base64url")}.${payload}.`;
    const forgedUser = await sign("a-key-that-is-not-the-server-key-at-all", "HS256", { uid: "1", sub: "1" });

    const cases: [string, string | undefined, string][] = [
      ["no token", undefined, "UNAUTHORIZED"],
      ["garbage", "not-a-jwt", "INVALID_TOKEN"],
      ["alg none", unsigned, "INVALID_TOKEN"],
      ["another key", forgedUser, "INVALID_TOKEN"],
      ["tampered payload", `${header}.${Buffer.from(JSON.stringify({ ...claims, uid: "1" })).toString("base64url")}.${login.accessToken.split(".")[2]}`, "INVALID_TOKEN"],
    ];
    for (const [name, token, error] of cases) {
      const answer = await api.get("/api/auth/status", token);
      expect({ name, status: answer.status, error: answer.body.error }).toEqual({ name, status: 401, error });
    }
    // The key from the data folder signs: a token made with it passes.
    const real = await new SignJWT(claims).setProtectedHeader({ alg: "HS256" }).sign(backend.ctx.auth.keys.jwt);
    expect((await api.get("/api/auth/status", real)).status).toBe(200);
  });

  it("refuses a body userId naming another user, and accepts the caller's own; the development switch makes it pending again", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const { login, account } = await signedInAccount(api);
    const other = (await signedInAccount(api)).login;

    const foreign = await api.post("/api/auth/complete-onboarding", { userId: other.profile.id }, login.accessToken);
    expect(foreign.status).toBe(403);
    expect(foreign.body.error).toBe("USER_MISMATCH");
    expect((await api.get("/api/auth/status", other.accessToken)).body.featureTourPending).toBe(true);

    const own = await api.post("/api/auth/complete-onboarding", { userId: login.profile.id }, login.accessToken);
    expect(own.status).toBe(200);
    expect((await api.get("/api/auth/status", login.accessToken)).body.featureTourPending).toBe(false);
    // The development switch sets it pending again.
    expect((await api.post("/api/dev/accounts/feature-tour", { email: account.email })).status).toBe(200);
    expect((await api.get("/api/auth/status", login.accessToken)).body.featureTourPending).toBe(true);
  });

  it.each([
    { state: "pending_review", reason: null, body: { error: "ACCOUNT_PENDING_REVIEW", type: "pending_verification" } },
    { state: "disabled", reason: "underage", body: { error: "ACCOUNT_DISABLED", type: "account_disabled", reason: "underage" } },
  ])("answers the status of a $state account with the 403 body of the waiting page", async ({ state, reason, body }) => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const { login } = await signedInAccount(api);
    backend.db.prepare("UPDATE users SET account_state = ?, disabled_reason = ? WHERE id = ?").run(state, reason, login.profile.id);
    const status = await api.get("/api/auth/status", login.accessToken);
    expect(status.status).toBe(403);
    expect(status.body).toMatchObject(body);
    // Sign-out and the sessions list stay open to them.
    expect((await api.get("/api/auth/sessions", login.accessToken)).status).toBe(200);
  });
});
