import { describe, expect, it } from "vitest";
import { verifyPassword } from "../src/auth/password.js";
import { openDatabase } from "../src/db/database.js";
import { DEFAULT_EVERYONE_PERMS } from "../src/domain/permissions.js";
import { DEMO_ACCOUNT, ONBOARDING_SERVERS, seed } from "../src/domain/seed.js";
import { tempDataDir } from "./helpers.js";

const count = (db: ReturnType<typeof openDatabase>, table: string) =>
  (db.prepare(`SELECT COUNT(*) AS n FROM ${table}`).get() as { n: number }).n;

describe("seed", () => {
  it("is idempotent: twice gives one verified demo user owning the demo server and the onboarding servers, one channel each", async () => {
    const db = openDatabase(tempDataDir());
    const first = await seed(db, { demoPassword: "from-setting" });
    const second = await seed(db, { demoPassword: "changed-later" });

    expect(first.user.created && first.server.created).toBe(true);
    expect(second.user).toEqual({ ...first.user, created: false });
    expect(second.server).toEqual({ ...first.server, created: false });
    expect(second.onboardingServers).toEqual(first.onboardingServers);
    const servers = 1 + ONBOARDING_SERVERS.length;
    expect(["users", "servers", "server_members", "channels", "roles", "messages"].map((t) => count(db, t))).toEqual([1, servers, servers, servers, servers, 1]);
    // The onboarding servers are public, tagged by interest, and the first is the English starter server.
    expect(db.prepare("SELECT name, type, interest_tags FROM servers WHERE id <> ? ORDER BY name").all(first.server.id)).toEqual([
      { name: "Night Owl Study Hall", type: "public", interest_tags: "study,tech" },
      { name: "Pixel Studio", type: "public", interest_tags: "art,music" },
      { name: "Velmor Commons", type: "public", interest_tags: "hangout,gaming,memes" },
    ]);
    expect(db.prepare("SELECT lang, server_id FROM onboarding_starter_servers").all()).toEqual([{ lang: "en", server_id: first.onboardingServers[0]!.id }]);

    const user = db.prepare("SELECT * FROM users").get() as Record<string, unknown>;
    expect(user).toMatchObject({
      email: "demo@velmor.local",
      username: "demo",
      display_name: "Demo",
      email_verified: 1,
    });
    // The password comes from the setting used when the account was created.
    expect(await verifyPassword("from-setting", user.password_hash as string)).toBe(true);
    expect(await verifyPassword("changed-later", user.password_hash as string)).toBe(false);

    expect(db.prepare("SELECT name, owner_id FROM servers WHERE id = ?").get(first.server.id)).toEqual({ name: "Velmor Lounge", owner_id: user.id });
    const channel = db.prepare("SELECT id, name, type FROM channels WHERE server_id = ?").get(first.server.id) as { id: string };
    expect(channel).toMatchObject({ name: "general", type: "text" });
    // The demo server has the shape of a server made in the client: its base role and default channel.
    expect(db.prepare("SELECT id, permissions, is_default FROM roles WHERE server_id = ?").get(first.server.id)).toEqual({
      id: "@everyone",
      permissions: DEFAULT_EVERYONE_PERMS.toString(),
      is_default: 1,
    });
    expect(db.prepare("SELECT default_channel_id FROM servers WHERE id = ?").get(first.server.id)).toEqual({ default_channel_id: channel.id });
    db.close();
  });

  it("refuses, writing nothing, when another account holds the demo username", async () => {
    const db = openDatabase(tempDataDir());
    db.prepare(
      `INSERT INTO users (id, email, username, display_name, password_hash, created_at, updated_at)
       VALUES ('1', 'someone@else.test', ?, 'Someone', 'h', 0, 0)`,
    ).run(DEMO_ACCOUNT.username);
    await expect(seed(db, { demoPassword: "pw" })).rejects.toThrow(/belongs to another account/);
    expect(count(db, "users")).toBe(1);
    expect(count(db, "servers")).toBe(0);
    db.close();
  });
});
