import { randomBytes } from "node:crypto";
import { describe, expect, it } from "vitest";
import {
  base32Decode,
  base32Encode,
  matchTotp,
  normaliseRecoveryCode,
  openSecret,
  sealSecret,
  totpCode,
  totpStep,
} from "../src/auth/totp.js";

describe("authenticator codes", () => {
  // The published reference values for HMAC-SHA1 with the 20-byte ASCII secret "1234...90".
  it.each([
    [59, "94287082"],
    [1111111109, "07081804"],
    [1111111111, "14050471"],
    [1234567890, "89005924"],
    [2000000000, "69279037"],
    [20000000000, "65353130"],
  ])("at %i s the 8-digit code is %s", (seconds, code) => {
    expect(totpCode(Buffer.from("12345678901234567890"), totpStep(seconds * 1000), 8)).toBe(code);
  });

  it("accepts one step of drift either way, never an older or already used step", () => {
    const secret = randomBytes(20);
    const now = 1_700_000_000_000;
    const step = totpStep(now);
    const at = (offset: number) => totpCode(secret, step + offset);
    expect([-2, -1, 0, 1, 2].map((offset) => matchTotp(secret, at(offset), now, null))).toEqual([
      null,
      step - 1,
      step,
      step + 1,
      null,
    ]);
    expect(matchTotp(secret, at(0), now, step)).toBeNull();
    expect(matchTotp(secret, at(1), now, step)).toBe(step + 1);
    expect(matchTotp(secret, "12345", now, null)).toBeNull();
  });

  it("round-trips secrets through base32 and through sealing, and refuses a tampered seal", () => {
    const secret = randomBytes(20);
    expect(base32Decode(base32Encode(secret))).toEqual(secret);
    expect(base32Encode(Buffer.from("foobar"))).toBe("MZXW6YTBOI");
    const key = randomBytes(32);
    const sealed = sealSecret(key, secret);
    expect(openSecret(key, sealed)).toEqual(secret);
    expect(() => openSecret(randomBytes(32), sealed)).toThrow();
    expect(() => openSecret(key, sealed.slice(0, -2) + (sealed.endsWith("A") ? "BB" : "AA"))).toThrow();
  });
});

describe("recovery codes", () => {
  it.each([
    ["3F9A0C1B-77D2E4A0", "3f9a0c1b77d2e4a0"],
    ["3f9a0c1b-77d2e4a0", "3f9a0c1b77d2e4a0"],
    [" 3F9A0C1B77D2E4A0 ", "3f9a0c1b77d2e4a0"],
    ["3F9A0C1B-77D2E4A", null],
    ["3F9A0C1G-77D2E4A0", null],
    ["3F9A0C1B--77D2E4A0", null],
    ["123456", null],
  ])("%j reads as %j", (input, expected) => {
    expect(normaliseRecoveryCode(input)).toBe(expected);
  });
});
