// Shared fixtures: a private data folder per test and a back end listening on a free port.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { onTestFinished } from "vitest";
import { loadConfig, type Config } from "../src/config.js";
import { createBackend, type Backend, type BackendOptions } from "../src/server.js";

export function tempDataDir(): string {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "velmor-backend-test-"));
  onTestFinished(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

export function testConfig(env: Record<string, string> = {}): Config {
  return loadConfig({
    VELMOR_DATA_DIR: tempDataDir(),
    VELMOR_BACKEND_PORT: "0",
    VELMOR_LOG_LEVEL: "silent",
    VELMOR_DEV_MODE: "1",
    // Cheap password hashes keep the suite fast; production keeps the default cost.
    VELMOR_SCRYPT_COST: "10",
    // Budgets are off unless a test is about them.
    VELMOR_RATE_LIMIT_LOGIN: "off",
    VELMOR_RATE_LIMIT_REGISTER: "off",
    VELMOR_RATE_LIMIT_PASSWORD_RESET: "off",
    VELMOR_RATE_LIMIT_VERIFICATION: "off",
    ...env,
  });
}

/** A back end built but not listening yet, so a test can add routes first. */
export async function buildBackend(
  env: Record<string, string> = {},
  options: BackendOptions = {},
): Promise<Backend> {
  const backend = await createBackend(testConfig(env), options);
  onTestFinished(() => backend.close());
  return backend;
}

export async function startBackend(
  env: Record<string, string> = {},
  options: BackendOptions = {},
): Promise<{ backend: Backend; url: string }> {
  const backend = await buildBackend(env, options);
  return { backend, url: await backend.listen() };
}

export interface Answer {
  status: number;
  headers: Headers;
  // Parsed JSON answer; tests read whatever fields they check.
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  body: any;
}

/** A tiny JSON client for one back end. */
export function client(url: string) {
  const call = async (method: string, path: string, body?: unknown, token?: string): Promise<Answer> => {
    const headers: Record<string, string> = {};
    if (body !== undefined) headers["Content-Type"] = "application/json";
    if (token) headers.Authorization = `Bearer ${token}`;
    const response = await fetch(`${url}${path}`, {
      method,
      headers,
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    });
    const text = await response.text();
    return { status: response.status, headers: response.headers, body: text ? JSON.parse(text) : null };
  };
  return {
    call,
    get: (path: string, token?: string) => call("GET", path, undefined, token),
    post: (path: string, body: unknown = {}, token?: string) => call("POST", path, body, token),
    delete: (path: string, token?: string) => call("DELETE", path, undefined, token),
  };
}

export type Client = ReturnType<typeof client>;

export const PASSWORD = "correct-horse-9";

let accountCounter = 0;

/** A fresh account's details; `overrides` replace any of them. */
export function newAccount(overrides: Record<string, unknown> = {}) {
  accountCounter += 1;
  const tag = `${process.pid}x${accountCounter}`;
  return {
    name: "Test User",
    username: `user_${tag}`,
    email: `user.${tag}@example.test`,
    password: PASSWORD,
    birthYear: 1990,
    ...overrides,
  };
}

/** The newest link token mailed to `email` for `kind`, read from the dev mailbox. */
export async function mailedToken(api: Client, email: string, kind: "verify-email" | "reset-password") {
  const { body } = await api.get(`/api/dev/mailbox?to=${encodeURIComponent(email)}`);
  const messages = (body.messages as { kind: string; token: string }[]).filter((m) => m.kind === kind);
  if (messages.length === 0) throw new Error(`no ${kind} mail to ${email}`);
  return messages[messages.length - 1]!.token;
}

/** Registers, confirms the address through the mailbox, and signs in: the login answer. */
export async function signedInAccount(api: Client, overrides: Record<string, unknown> = {}) {
  const account = newAccount(overrides);
  const registered = await api.post("/api/auth/register", account);
  if (registered.status !== 201) throw new Error(`register: ${JSON.stringify(registered.body)}`);
  const verified = await api.post("/api/auth/verify-email", { token: await mailedToken(api, account.email, "verify-email") });
  if (verified.status !== 200) throw new Error(`verify: ${JSON.stringify(verified.body)}`);
  const login = await api.post("/api/auth/login", { email: account.email, password: account.password });
  if (login.status !== 200) throw new Error(`login: ${JSON.stringify(login.body)}`);
  return { account, login: login.body as { accessToken: string; refreshToken: string; sessionId: string; profile: { id: string } } };
}

/** The payload of a JWT, decoded without checking it (as the client does). */
export function jwtClaims(token: string): Record<string, unknown> {
  return JSON.parse(Buffer.from(token.split(".")[1]!, "base64url").toString("utf8"));
}
