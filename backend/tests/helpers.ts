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
