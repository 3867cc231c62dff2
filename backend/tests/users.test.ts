import { describe, expect, it } from "vitest";
import { client, newAccount, signedInAccount, startBackend } from "./helpers.js";

describe("users endpoints", () => {
  it("answers profiles (the address only to its owner), availability checks and ban status", async () => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const { account, login } = await signedInAccount(api, { username: "Mixed_Case" });
    const other = (await signedInAccount(api)).login;

    const own = await api.get(`/get_profile?userId=${login.profile.id}`, login.accessToken);
    expect(own.body.user).toMatchObject({ id: login.profile.id, username: "Mixed_Case", email: account.email });
    const seen = await api.get(`/get_profile/${login.profile.id}`, other.accessToken);
    expect(seen.body.user.username).toBe("Mixed_Case");
    expect(seen.body.user.email).toBeUndefined();
    expect((await api.get("/get_profile?username=mixed_case")).body.user.id).toBe(login.profile.id);
    expect((await api.get("/get_profile?userId=404")).status).toBe(404);

    expect((await api.get("/check_username?username=MIXED_CASE")).body).toEqual({ success: true, exists: true, username: "Mixed_Case" });
    expect((await api.get("/check_username?username=free_name")).body).toMatchObject({ exists: false });
    expect((await api.get(`/check_email?email=${encodeURIComponent(account.email.toUpperCase())}`)).body).toMatchObject({ valid: false });
    expect((await api.get("/check_email?email=no-dot%40example")).body).toMatchObject({ valid: false });
    expect((await api.get("/check_email?email=free%40example.test")).body).toMatchObject({ valid: true });

    backend.db.prepare("UPDATE users SET banned_at = ? WHERE id = ?").run(Date.UTC(2026, 0, 2), other.profile.id);
    const status = await api.post("/api/users/ban-status", { userIds: [other.profile.id, login.profile.id, "nobody"] }, login.accessToken);
    expect(status.body).toEqual({ success: true, banned: [other.profile.id] });
    expect((await api.get(`/get_profile?userId=${other.profile.id}`)).body.user).toMatchObject({
      isBanned: true,
      bannedAt: "2026-01-02T00:00:00.000Z",
    });
    const tooMany = await api.post("/api/users/ban-status", { userIds: Array.from({ length: 201 }, (_, i) => String(i)) }, login.accessToken);
    expect(tooMany.status).toBe(400);
    expect((await api.post("/api/users/ban-status", { userIds: [] })).status).toBe(401);
  });

  it("has no dev mailbox, and refuses to promise mail, when development mode is off", async () => {
    const { url } = await startBackend({ VELMOR_DEV_MODE: "off" });
    const api = client(url);
    expect((await api.get("/api/dev/mailbox")).status).toBe(404);
    expect((await api.post("/api/auth/forgot-password", { email: "a@b.test" })).body.error).toBe("MAIL_UNAVAILABLE");
    expect((await api.post("/api/auth/register", newAccount())).status).toBe(503);
  });
});
