// Account protection and recovery against a real server and SQLite file: two-step sign-in with
// authenticator and recovery codes, password reset, deletion with its grace period and restore,
// lockout after failed passwords, and the request budgets of the sign-in flows.
import { describe, expect, it } from "vitest";
import { base32Decode, totpCode, totpStep } from "../src/auth/totp.js";
import { newId } from "../src/db/ids.js";
import { client, jwtClaims, mailedToken, newAccount, PASSWORD, signedInAccount, startBackend, type Client } from "./helpers.js";

/** Enrols an authenticator for the signed-in user; answers the secret and recovery codes. */
async function enableTotp(api: Client, accessToken: string) {
  const enrol = await api.post("/api/auth/totp/enroll", {}, accessToken);
  expect(enrol.body.uri).toMatch(/^otpauth:\/\/totp\/Velmor:.+\?secret=[A-Z2-7]+&issuer=Velmor/);
  const secret = base32Decode(enrol.body.secret);
  // A code from five minutes ago is outside the accepted drift.
  const wrong = await api.post("/api/auth/totp/confirm", { code: totpCode(secret, totpStep(Date.now()) - 10) }, accessToken);
  expect(wrong.body).toMatchObject({ error: "INVALID_2FA_CODE", message: expect.stringContaining("invalid") });
  const confirm = await api.post("/api/auth/totp/confirm", { code: totpCode(secret, totpStep(Date.now())) }, accessToken);
  expect(confirm.status).toBe(200);
  return { secret, recoveryCodes: confirm.body.recoveryCodes as string[] };
}

describe("two-step sign-in", () => {
  it("asks for a second factor, accepts a fresh authenticator code once, and each recovery code once in any case", async () => {
    const { url } = await startBackend({ VELMOR_LOGIN_LOCK_THRESHOLD: "100" });
    const api = client(url);
    const { account, login } = await signedInAccount(api);
    const { secret, recoveryCodes } = await enableTotp(api, login.accessToken);
    expect(recoveryCodes).toHaveLength(10);
    for (const code of recoveryCodes) expect(code).toMatch(/^[0-9A-F]{8}-[0-9A-F]{8}$/);
    expect((await api.get("/api/auth/totp/status", login.accessToken)).body).toMatchObject({
      enabled: true,
      recoveryCodesRemaining: 10,
    });
    const credentials = { email: account.email, password: PASSWORD };

    const first = await api.post("/api/auth/login", credentials);
    expect(first.body).toMatchObject({ requires2FA: true, userId: login.profile.id });
    expect(first.body.accessToken).toBeUndefined();

    // The confirmation used the current step's code; the next step's code is still fresh.
    const next = totpCode(secret, totpStep(Date.now()) + 1);
    const withCode = await api.post("/api/auth/login", { ...credentials, totpCode: next });
    expect(withCode.status).toBe(200);
    expect(jwtClaims(withCode.body.accessToken).aal).toBe("aal2");
    const replayed = await api.post("/api/auth/login", { ...credentials, totpCode: next });
    expect(replayed.status).toBe(401);
    expect(replayed.body).toMatchObject({ error: "INVALID_2FA_CODE", message: expect.stringContaining("invalid") });

    const backup = recoveryCodes[0]!.toLowerCase();
    const withBackup = await api.post("/api/auth/login", { ...credentials, totpCode: backup });
    expect(withBackup.status).toBe(200);
    expect(jwtClaims(withBackup.body.accessToken).aal).toBe("aal2");
    expect((await api.post("/api/auth/login", { ...credentials, totpCode: backup })).status).toBe(401);
    // Without the dash works too; a code from another account never does.
    expect((await api.post("/api/auth/login", { ...credentials, totpCode: recoveryCodes[1]!.replace("-", "") })).status).toBe(200);
    expect((await api.get("/api/auth/totp/status", login.accessToken)).body.recoveryCodesRemaining).toBe(8);

    // New codes replace the old ones; turning it off with a recovery code ends the second step.
    const regenerated = await api.post("/api/auth/totp/recovery/regenerate", { code: recoveryCodes[2] }, login.accessToken);
    expect(regenerated.body.recoveryCodes).toHaveLength(10);
    expect((await api.post("/api/auth/login", { ...credentials, totpCode: recoveryCodes[3] })).status).toBe(401);
    const disabled = await api.post("/api/auth/totp/disable", { code: regenerated.body.recoveryCodes[0] }, login.accessToken);
    expect(disabled.body).toEqual({ success: true });
    expect((await api.post("/api/auth/login", credentials)).body.success).toBe(true);
  });

  it("hands a restore token to an account pending deletion only after its second factor", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const { account, login } = await signedInAccount(api);
    const { secret } = await enableTotp(api, login.accessToken);
    await api.post("/api/users/me/delete", { currentPassword: PASSWORD }, login.accessToken);

    const first = await api.post("/api/auth/login", { email: account.email, password: PASSWORD });
    expect(first.body).toEqual(expect.objectContaining({ requires2FA: true }));
    expect(first.body.restoreToken).toBeUndefined();
    const second = await api.post("/api/auth/login", {
      email: account.email,
      password: PASSWORD,
      totpCode: totpCode(secret, totpStep(Date.now()) + 1),
    });
    expect(second.body).toMatchObject({ error: "ACCOUNT_PENDING_DELETION", restoreToken: expect.any(String) });
    const restored = await api.post("/api/users/me/restore", { restoreToken: second.body.restoreToken });
    expect(jwtClaims(restored.body.accessToken).aal).toBe("aal2");
  });
});

describe("password reset", () => {
  it("sets a new password, signs every session out, and spends the link", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const { account, login } = await signedInAccount(api);

    const unknown = await api.post("/api/auth/forgot-password", { email: "nobody@example.test" });
    const known = await api.post("/api/auth/forgot-password", { email: account.email.toUpperCase() });
    expect(known.body).toEqual(unknown.body);
    const token = await mailedToken(api, account.email, "reset-password");

    expect((await api.post("/api/auth/reset-password", { token, password: "short" })).body.error).toBe("WEAK_PASSWORD");
    const reset = await api.post("/api/auth/reset-password", { token, password: "a-brand-new-pass" });
    expect(reset.body).toMatchObject({ success: true });

    expect((await api.post("/api/auth/refresh", { refreshToken: login.refreshToken })).body.error).toBe("SESSION_REVOKED");
    expect((await api.get("/api/auth/status", login.accessToken)).status).toBe(401);
    expect((await api.post("/api/auth/login", { email: account.email, password: PASSWORD })).status).toBe(401);
    expect((await api.post("/api/auth/login", { email: account.email, password: "a-brand-new-pass" })).status).toBe(200);
    const again = await api.post("/api/auth/reset-password", { token, password: "yet-another-pass" });
    expect(again.body).toMatchObject({ error: "INVALID_TOKEN" });
  });

  it.each([
    { name: "an expired link", expire: true, error: "TOKEN_EXPIRED", text: "expired" },
    { name: "a made-up link", expire: false, error: "INVALID_TOKEN", text: "invalid" },
  ])("refuses $name with a message naming it", async ({ expire, error, text }) => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const { account } = await signedInAccount(api);
    await api.post("/api/auth/forgot-password", { email: account.email });
    const token = expire ? await mailedToken(api, account.email, "reset-password") : "made-up";
    backend.db.prepare("UPDATE account_tokens SET expires_at = 0 WHERE purpose = 'reset_password'").run();
    const answer = await api.post("/api/auth/reset-password", { token, password: "a-brand-new-pass" });
    expect(answer.status).toBe(400);
    expect(answer.body).toMatchObject({ error, message: expect.stringContaining(text) });
  });

  it("changes the password of a signed-in user and signs the other sessions out", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const { account, login } = await signedInAccount(api);
    const other = (await api.post("/api/auth/login", { email: account.email, password: PASSWORD })).body;
    const wrong = await api.post("/api/auth/change-password", { currentPassword: "nope-nope", newPassword: "New-pass-123" }, login.accessToken);
    expect(wrong.body.error).toBe("INVALID_CURRENT_PASSWORD");
    const changed = await api.post("/api/auth/change-password", { currentPassword: PASSWORD, newPassword: "New-pass-123" }, login.accessToken);
    expect(changed.body.success).toBe(true);
    expect((await api.get("/api/auth/status", login.accessToken)).status).toBe(200);
    expect((await api.get("/api/auth/status", other.accessToken)).body.error).toBe("SESSION_REVOKED");
  });
});

describe("account deletion", () => {
  it("schedules the deletion, offers a restore at sign-in, and restores the account", async () => {
    const { url } = await startBackend({ VELMOR_DELETION_GRACE_DAYS: "7" });
    const api = client(url);
    const { account, login } = await signedInAccount(api);

    const wrong = await api.post("/api/users/me/delete", { currentPassword: "not-it-at-all" }, login.accessToken);
    expect(wrong.body.error).toBe("INVALID_CURRENT_PASSWORD");
    const deleted = await api.post("/api/users/me/delete", { currentPassword: PASSWORD, reason: "  testing  " }, login.accessToken);
    expect(deleted.body).toMatchObject({ success: true, graceDays: 7 });
    const days = (Date.parse(deleted.body.hardDeleteAt) - Date.now()) / 86_400_000;
    expect(days).toBeGreaterThan(6.99);
    expect((await api.post("/api/auth/refresh", { refreshToken: login.refreshToken })).body.error).toBe("SESSION_REVOKED");

    const pending = await api.post("/api/auth/login", { email: account.email, password: PASSWORD });
    expect(pending.status).toBe(403);
    expect(pending.body).toMatchObject({
      error: "ACCOUNT_PENDING_DELETION",
      restoreToken: expect.any(String),
      hardDeleteAt: deleted.body.hardDeleteAt,
    });
    const restored = await api.post("/api/users/me/restore", { restoreToken: pending.body.restoreToken });
    expect(restored.body).toMatchObject({ success: true, accessToken: expect.any(String), refreshToken: expect.any(String) });
    expect((await api.post("/api/users/me/restore", { restoreToken: pending.body.restoreToken })).body.error).toBe(
      "INVALID_RESTORE_TOKEN",
    );
    expect((await api.post("/api/auth/login", { email: account.email, password: PASSWORD })).body.success).toBe(true);
  });

  it("refuses while the account owns servers, listing them", async () => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const { login } = await signedInAccount(api);
    backend.db.prepare("INSERT INTO servers (id, name, owner_id, created_at, updated_at) VALUES (?, 'Mine', ?, 0, 0)").run(newId(), login.profile.id);
    const answer = await api.post("/api/users/me/delete", { currentPassword: PASSWORD }, login.accessToken);
    expect(answer.status).toBe(409);
    expect(answer.body).toMatchObject({ error: "OWNS_SERVERS", servers: [{ name: "Mine", icon: null }] });
    expect((await api.get("/api/auth/status", login.accessToken)).status).toBe(200);
  });

  it("finishes the deletion once the grace period is over: the account is anonymised and cannot sign in", async () => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const { account, login } = await signedInAccount(api);
    await api.post("/api/users/me/delete", { currentPassword: PASSWORD }, login.accessToken);
    backend.db.prepare("UPDATE users SET hard_delete_at = 1 WHERE id = ?").run(login.profile.id);

    const answer = await api.post("/api/auth/login", { email: account.email, password: PASSWORD });
    expect(answer.body.error).toBe("INVALID_CREDENTIALS");
    const row = backend.db.prepare("SELECT email, username, display_name, account_state FROM users WHERE id = ?").get(login.profile.id);
    expect(row).toEqual({
      email: `deleted-${login.profile.id}@deleted.invalid`,
      username: `deleted-${login.profile.id}`,
      display_name: "Deleted User",
      account_state: "deleted",
    });
    // The address is free for a new account.
    expect((await api.post("/api/auth/register", newAccount({ email: account.email }))).status).toBe(201);
  });
});

describe("lockout", () => {
  it("locks after the threshold of failed passwords, refuses even the right one, and opens again later", async () => {
    const { backend, url } = await startBackend({ VELMOR_LOGIN_LOCK_THRESHOLD: "3", VELMOR_LOGIN_LOCK_DURATION: "10m" });
    const api = client(url);
    const { account, login } = await signedInAccount(api);
    const attempt = (password: string) => api.post("/api/auth/login", { email: account.email, password });

    expect((await attempt("wrong-1")).body.error).toBe("INVALID_CREDENTIALS");
    expect((await attempt("wrong-2")).body.error).toBe("INVALID_CREDENTIALS");
    const locking = await attempt("wrong-3");
    expect(locking.status).toBe(423);
    expect(locking.body).toMatchObject({ error: "ACCOUNT_LOCKED", retryAfter: 600 });
    expect(locking.headers.get("retry-after")).toBe("600");
    expect((await attempt(PASSWORD)).body.error).toBe("ACCOUNT_LOCKED");

    backend.db.prepare("UPDATE users SET locked_until = ? WHERE id = ?").run(Date.now() - 1, login.profile.id);
    expect((await attempt(PASSWORD)).status).toBe(200);
    // A success starts the count again.
    expect((await attempt("wrong-4")).body.error).toBe("INVALID_CREDENTIALS");
  });
});

describe("request budgets", () => {
  it.each([
    { name: "login", setting: "VELMOR_RATE_LIMIT_LOGIN", path: "/api/auth/login", body: () => ({ email: "a@b.test", password: "whatever-pass" }) },
    { name: "register", setting: "VELMOR_RATE_LIMIT_REGISTER", path: "/api/auth/register", body: () => newAccount() },
    { name: "forgot password", setting: "VELMOR_RATE_LIMIT_PASSWORD_RESET", path: "/api/auth/forgot-password", body: () => ({ email: "a@b.test" }) },
    { name: "reset password", setting: "VELMOR_RATE_LIMIT_PASSWORD_RESET", path: "/api/auth/reset-password", body: () => ({ token: "x", password: "whatever-pass" }) },
    { name: "resend verification", setting: "VELMOR_RATE_LIMIT_VERIFICATION", path: "/api/auth/resend-verification", body: () => ({ email: "a@b.test" }) },
  ])("$name answers 429 RATE_LIMIT_EXCEEDED with Retry-After past its budget", async ({ setting, path, body }) => {
    const { url } = await startBackend({ [setting]: "2/1m" });
    const api = client(url);
    for (let i = 0; i < 2; i++) expect((await api.post(path, body())).status).not.toBe(429);
    const refused = await api.post(path, body());
    expect(refused.status).toBe(429);
    expect(refused.body).toMatchObject({ error: "RATE_LIMIT_EXCEEDED", message: expect.stringContaining("Too many attempts") });
    const retryAfter = Number(refused.headers.get("retry-after"));
    expect(retryAfter).toBeGreaterThan(0);
    expect(retryAfter).toBeLessThanOrEqual(60);
  });
});
