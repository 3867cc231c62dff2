import { describe, expect, it } from "vitest";
import { client } from "./helpers.js";
import { authenticatedSocket } from "./realtime-helpers.js";
import { community, type Person } from "./server-fixtures.js";

const memberCount = (db: import("../src/db/database.js").Database, serverId: string) =>
  (db.prepare("SELECT COUNT(*) AS n FROM server_members WHERE server_id = ?").get(serverId) as { n: number }).n;

describe("invites", () => {
  it("shows what an invite leads to, to anyone, with the visitor's standing when signed in", async () => {
    const { url, call, owner, members, outsider, serverId, inviteCode } = await community(1);
    const api = client(url);
    await authenticatedSocket(url, owner.token);
    await call("POST", "/update_server", owner.token, { server_id: serverId, description: "Books and tea" });

    const anonymous = await api.get(`/get_server_by_invite?invite_code=${inviteCode}`);
    expect(anonymous.status).toBe(200);
    expect(anonymous.body.server).toMatchObject({
      server_id: serverId,
      id: serverId,
      name: "Guild",
      description: "Books and tea",
      icon: null,
      type: "public",
      member_count: 2,
      memberCount: 2,
      online_count: 1,
      onlineCount: 1,
      is_member: false,
      is_banned: false,
      is_expired: false,
      invite_code_expires: expect.any(String),
    });

    const lookup = async (person: Person) => (await call("GET", `/get_server_by_invite?invite_code=${inviteCode}`, person.token)).body.server;
    expect(await lookup(members[0]!)).toMatchObject({ is_member: true, is_banned: false });
    await call("POST", "/ban_member", owner.token, { server_id: serverId, user_id: outsider.id });
    expect(await lookup(outsider)).toMatchObject({ is_member: false, is_banned: true });

    // An expired code still shows its server, marked; a replaced code shows nothing.
    expect((await api.post("/api/dev/invites/expire", { invite_code: inviteCode })).status).toBe(200);
    expect((await api.get(`/get_server_by_invite?invite_code=${inviteCode}`)).body.server.is_expired).toBe(true);
    await call("POST", "/refresh_invite_code", owner.token, { server_id: serverId });
    const gone = await api.get(`/get_server_by_invite?invite_code=${inviteCode}`);
    expect([gone.status, gone.body.type]).toEqual([404, "invite_code_not_found"]);
    expect((await api.get("/get_server_by_invite")).status).toBe(400);
  });

  it("refuses each join with the type the client explains, writing nothing", async () => {
    const { backend, url, call, owner, serverId, inviteCode, person } = await community(0, { VELMOR_SERVER_JOIN_LIMIT: "2/24h" });
    const { db } = backend;
    const setServer = (sql: string) => db.prepare(`UPDATE servers SET ${sql} WHERE id = ?`).run(serverId);
    const byCode = { invite_code: inviteCode };

    const cases: [name: string, prepare: (p: Person) => Promise<unknown> | unknown, body: object, status: number, type: string][] = [
      ["unknown code", () => {}, { invite_code: "nope" }, 404, "invite_code_not_found"],
      ["unknown server id", () => {}, { server_id: "404", join_type: "server_id" }, 404, "server_not_found"],
      ["private server by id", () => setServer("type = 'private'"), { server_id: serverId, join_type: "server_id" }, 403, "server_not_public"],
      ["banned", (p) => call("POST", "/ban_member", owner.token, { server_id: serverId, user_id: p.id }), byCode, 403, "user_banned"],
      ["expired code", () => client(url).post("/api/dev/invites/expire", byCode), byCode, 410, "invite_code_expired"],
      ["raid lockdown", () => setServer(`lockdown_until = ${Date.now() + 60_000}, lockdown_reason = 'raid'`), byCode, 403, "server_lockdown"],
      [
        "unverified address at level 1",
        (p) => {
          setServer("verification_level = 1");
          db.prepare("UPDATE users SET email_verified = 0 WHERE id = ?").run(p.id);
        },
        byCode,
        403,
        "verification_email_required",
      ],
      ["new account at level 2", () => setServer("verification_level = 2"), byCode, 403, "verification_account_age"],
      [
        "account younger than 5 days at level 3",
        (p) => {
          setServer("verification_level = 3");
          db.prepare("UPDATE users SET created_at = ? WHERE id = ?").run(Date.now() - 86_400_000, p.id);
        },
        byCode,
        403,
        "verification_account_age",
      ],
    ];
    for (const [name, prepare, body, status, type] of cases) {
      const joiner = await person();
      await prepare(joiner);
      const answer = await call("POST", "/join_server_by_invite", joiner.token, body);
      expect([answer.status, answer.body.type], name).toEqual([status, type]);
      expect(answer.body.message, name).toEqual(expect.any(String));
      expect(memberCount(db, serverId), name).toBe(1);
      setServer(
        `type = 'public', invite_code_expires = ${Date.now() + 60_000}, lockdown_until = NULL, lockdown_reason = '', verification_level = 0`,
      );
    }

    // The lockdown's reason is given apart and inside the message.
    setServer(`lockdown_until = ${Date.now() + 60_000}, lockdown_reason = 'raid from elsewhere'`);
    const locked = await call("POST", "/join_server_by_invite", (await person()).token, byCode);
    expect(locked.body).toMatchObject({
      reason: "raid from elsewhere",
      message: "This server is in raid lockdown (raid from elsewhere). Try again later.",
    });
    setServer("lockdown_until = NULL");

    // Old enough passes level 2; the budget of two joins a day then stops the third.
    const busy = await person();
    db.prepare("UPDATE users SET created_at = ? WHERE id = ?").run(Date.now() - 10 * 60_000, busy.id);
    setServer("verification_level = 2");
    expect((await call("POST", "/join_server_by_invite", busy.token, byCode)).body.success).toBe(true);
    setServer("verification_level = 0");
    const second = await call("POST", "/create_server", owner.token, { name: "Second" });
    const third = await call("POST", "/create_server", owner.token, { name: "Third" });
    expect((await call("POST", "/join_server_by_invite", busy.token, { invite_code: second.body.invite_code })).body.success).toBe(true);
    const limited = await call("POST", "/join_server_by_invite", busy.token, { invite_code: third.body.invite_code });
    expect([limited.status, limited.body.type]).toEqual([429, "server_join_limit"]);
    expect(Number(limited.headers.get("retry-after"))).toBeGreaterThan(0);
    // A member joining again is no new join.
    expect((await call("POST", "/join_server_by_invite", busy.token, byCode)).body.message).toMatch(/already a member/);
  });

  it("engages and lifts a raid lockdown through the server settings, for those who manage the server", async () => {
    const { call, owner, members, serverId, inviteCode, person } = await community(1);
    const update = (token: string, body: object) => call("POST", "/update_server", token, { server_id: serverId, ...body });

    expect((await update(members[0]!.token, { lockdownUntilSeconds: 600 })).status).toBe(403);
    for (const bad of [{ lockdownUntilSeconds: 0 }, { lockdownUntilSeconds: 43_201 }]) {
      expect((await update(owner.token, bad)).status, JSON.stringify(bad)).toBe(400);
    }

    const before = Date.now();
    const engaged = await update(owner.token, {
      lockdownUntilSeconds: 600,
      lockdownReason: "  Targeted raid ",
      lockdownUntil: new Date(before + 99 * 3_600_000).toISOString(), // the client's clock is not trusted
    });
    const until = Date.parse(engaged.body.server.lockdownUntil);
    expect(until - before).toBeGreaterThanOrEqual(600_000);
    expect(until - before).toBeLessThan(610_000);
    expect(engaged.body.server.lockdownReason).toBe("Targeted raid");
    const refused = await call("POST", "/join_server_by_invite", (await person()).token, { invite_code: inviteCode });
    expect(refused.body).toMatchObject({ type: "server_lockdown", reason: "Targeted raid" });

    // A client's ISO time alone changes nothing.
    const ignored = await update(owner.token, { lockdownUntil: new Date(Date.now() + 48 * 3_600_000).toISOString() });
    expect(ignored.body.server.lockdownUntil).toBe(engaged.body.server.lockdownUntil);

    const lifted = await update(owner.token, { lockdownClear: true, lockdownUntil: null, lockdownReason: "" });
    expect(lifted.body.server).toMatchObject({ lockdownUntil: null, lockdownReason: "" });
    expect((await call("POST", "/join_server_by_invite", (await person()).token, { invite_code: inviteCode })).body.success).toBe(true);
  });
});
