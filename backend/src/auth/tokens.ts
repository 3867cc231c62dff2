// Access tokens (HS256 JWTs carrying the claims the client decodes) and the opaque one-time
// tokens of the account flows (refresh, e-mail verification, password reset, restore). Opaque
// tokens are random and only their SHA-256 digest is stored, so a copy of the database cannot be
// replayed as a sign-in.
import { createHash, randomBytes } from "node:crypto";
import { errors, jwtVerify, SignJWT } from "jose";

export type Aal = "aal1" | "aal2";

export interface AccessClaims {
  uid: string;
  email: string;
  username: string;
  aal: Aal;
  sid: string;
}

export interface VerifiedAccess extends AccessClaims {
  /** Expiry, seconds since the epoch. */
  exp: number;
}

const ISSUER = "velmor-backend";

export async function signAccessToken(
  key: Uint8Array,
  claims: AccessClaims,
  ttlMs: number,
  now: number = Date.now(),
): Promise<string> {
  const iat = Math.floor(now / 1000);
  return new SignJWT({ ...claims })
    .setProtectedHeader({ alg: "HS256", typ: "JWT" })
    .setSubject(claims.uid)
    .setIssuer(ISSUER)
    .setIssuedAt(iat)
    .setExpirationTime(iat + Math.max(1, Math.round(ttlMs / 1000)))
    .sign(key);
}

export type AccessCheck =
  | { ok: true; claims: VerifiedAccess }
  | { ok: false; reason: "expired" | "invalid" };

/**
 * Checks signature, algorithm and issuer. `expiredGraceMs` lets sign-out accept a token that
 * expired a while ago, so a client that slept past its expiry can still end its session.
 */
export async function verifyAccessToken(
  key: Uint8Array,
  token: string,
  expiredGraceMs = 0,
): Promise<AccessCheck> {
  try {
    const { payload } = await jwtVerify(token, key, {
      algorithms: ["HS256"],
      issuer: ISSUER,
      clockTolerance: Math.floor(expiredGraceMs / 1000),
    });
    const { uid, email, username, aal, sid, exp } = payload;
    if (
      typeof uid !== "string" ||
      uid === "" ||
      typeof sid !== "string" ||
      typeof email !== "string" ||
      typeof username !== "string" ||
      (aal !== "aal1" && aal !== "aal2") ||
      typeof exp !== "number" ||
      payload.sub !== uid
    ) {
      return { ok: false, reason: "invalid" };
    }
    return { ok: true, claims: { uid, email, username, aal, sid, exp } };
  } catch (error) {
    return { ok: false, reason: error instanceof errors.JWTExpired ? "expired" : "invalid" };
  }
}

/** A fresh opaque token: 32 random bytes, base64url. */
export function newOpaqueToken(): string {
  return randomBytes(32).toString("base64url");
}

/** What is stored for an opaque token (and looked up by). */
export function tokenDigest(token: string): string {
  return createHash("sha256").update(token).digest("hex");
}
