import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { JWT_KEY_FILE, SECRETS_KEY_FILE } from "../src/auth/keys.js";
import { client, signedInAccount, startBackend, tempDataDir } from "./helpers.js";

describe("server keys", () => {
  it("generates private key files on first start and reuses them, so tokens outlive a restart", async () => {
    const dir = tempDataDir();
    const first = await startBackend({ VELMOR_DATA_DIR: dir });
    const { login } = await signedInAccount(client(first.url));
    await first.backend.close();
    for (const file of [JWT_KEY_FILE, SECRETS_KEY_FILE]) {
      expect(fs.statSync(path.join(dir, file)).mode & 0o777).toBe(0o600);
    }
    const keyBefore = fs.readFileSync(path.join(dir, JWT_KEY_FILE), "utf8");

    const second = await startBackend({ VELMOR_DATA_DIR: dir });
    expect(fs.readFileSync(path.join(dir, JWT_KEY_FILE), "utf8")).toBe(keyBefore);
    expect((await client(second.url).get("/api/auth/status", login.accessToken)).status).toBe(200);
  });

  it("signs with VELMOR_JWT_SECRET when set, writing no key file, and tightens a readable key file", async () => {
    const dir = tempDataDir();
    fs.writeFileSync(path.join(dir, SECRETS_KEY_FILE), "k".repeat(40), { mode: 0o644 });
    fs.chmodSync(path.join(dir, SECRETS_KEY_FILE), 0o644);
    const secret = "s".repeat(48);
    const { backend } = await startBackend({ VELMOR_DATA_DIR: dir, VELMOR_JWT_SECRET: secret });
    expect(Buffer.from(backend.ctx.auth.keys.jwt).toString()).toBe(secret);
    expect(fs.existsSync(path.join(dir, JWT_KEY_FILE))).toBe(false);
    expect(fs.statSync(path.join(dir, SECRETS_KEY_FILE)).mode & 0o777).toBe(0o600);
  });
});
