// The server's own keys: the HMAC key that signs access tokens, the key that encrypts stored
// authenticator secrets and the HMAC key of signed file links. Each comes from its setting; when the setting is empty, a random key is
// generated into the data folder on first start (readable by the owner only) and reused after, so
// tokens and enrolled authenticators survive restarts. No key is ever built into the code.
import { createHash, randomBytes } from "node:crypto";
import fs from "node:fs";
import path from "node:path";

export const JWT_KEY_FILE = "jwt-secret";
export const SECRETS_KEY_FILE = "secrets-key";
export const FILE_SIGNING_KEY_FILE = "file-signing-key";

export interface ServerKeys {
  /** Raw bytes of the access-token signing key. */
  jwt: Uint8Array;
  /** 32-byte AES key for authenticator secrets at rest. */
  secrets: Buffer;
  /** HMAC key of signed file links. */
  files: Buffer;
}

/** Reads the key file, creating it when missing; a file others can read is tightened to 0600. */
export function loadOrCreateKeyFile(dataDir: string, name: string, warn: (message: string) => void): string {
  const file = path.join(dataDir, name);
  try {
    // "wx" fails when the file exists, so two processes starting together keep one key.
    fs.writeFileSync(file, `${randomBytes(48).toString("base64url")}\n`, { mode: 0o600, flag: "wx" });
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== "EEXIST") throw error;
  }
  const mode = fs.statSync(file).mode & 0o777;
  if ((mode & 0o077) !== 0) {
    warn(`${file} was readable by others (mode ${mode.toString(8)}); restricting it to its owner`);
    fs.chmodSync(file, 0o600);
  }
  const key = fs.readFileSync(file, "utf8").trim();
  if (key.length < 32) throw new Error(`${file} holds no usable key; delete it to generate a new one`);
  return key;
}

export function loadServerKeys(
  dataDir: string,
  settings: { jwtSecret: string | null; secretsKey: string | null; fileSigningKey?: string | null },
  warn: (message: string) => void = () => {},
): ServerKeys {
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const jwt = settings.jwtSecret ?? loadOrCreateKeyFile(dataDir, JWT_KEY_FILE, warn);
  const secrets = settings.secretsKey ?? loadOrCreateKeyFile(dataDir, SECRETS_KEY_FILE, warn);
  const files = settings.fileSigningKey ?? loadOrCreateKeyFile(dataDir, FILE_SIGNING_KEY_FILE, warn);
  return {
    jwt: new TextEncoder().encode(jwt),
    // The setting is free text; hashing it gives the fixed-size key AES needs.
    secrets: createHash("sha256").update(secrets).digest(),
    files: createHash("sha256").update(files).digest(),
  };
}
