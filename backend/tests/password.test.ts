import { describe, expect, it } from "vitest";
import { hashPassword, needsRehash, verifyPassword } from "../src/auth/password.js";

describe("password hashing", () => {
  it("verifies the right password, refuses wrong ones, and salts every hash", async () => {
    const password = "correct horse ✓ battery";
    const stored = await hashPassword(password);
    expect(stored).toMatch(/^scrypt\$32768\$8\$1\$/);
    expect(stored).not.toContain(password);
    expect(await hashPassword(password)).not.toBe(stored);

    expect(await verifyPassword(password, stored)).toBe(true);
    for (const wrong of ["", "correct horse ✓ batter", `${password} `, "Correct horse ✓ battery"]) {
      expect(await verifyPassword(wrong, stored)).toBe(false);
    }
  });

  it("treats damaged or hostile stored values as no match instead of throwing or hanging", async () => {
    const stored = await hashPassword("pw", { N: 1024, r: 8, p: 1 });
    const [, , , , salt, key] = stored.split("$");
    for (const bad of [
      "",
      "plain-text-password",
      `bcrypt$1024$8$1$${salt}$${key}`,
      `scrypt$1000$8$1$${salt}$${key}`, // N not a power of two
      `scrypt$${2 ** 30}$8$1$${salt}$${key}`, // would need gigabytes
      `scrypt$1024$8$1$$${key}`,
      `scrypt$1024$8$1$${salt}$`,
      `scrypt$1024$8$1$${salt}$${key}$extra`,
    ]) {
      expect(await verifyPassword("pw", bad)).toBe(false);
    }
    expect(await verifyPassword("pw", stored)).toBe(true);
    expect(needsRehash(stored)).toBe(true);
    expect(needsRehash(await hashPassword("pw"))).toBe(false);
  });
});
