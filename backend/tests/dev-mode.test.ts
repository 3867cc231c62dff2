// Development mode: off unless VELMOR_DEV_MODE asks for it. Without it the routes that answer
// without sign-in (the mailbox, the account and invite switches, the message seeder, the realtime
// fault knobs) do not exist, whatever NODE_ENV says; the start log names the mode.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { describe, expect, it, onTestFinished } from "vitest";
import { BACKEND_ROOT } from "../src/config.js";
import { client, startBackend, tempDataDir } from "./helpers.js";

const DEV_ROUTES = [
  ["GET", "/api/dev/mailbox"],
  ["POST", "/api/dev/accounts/state"],
  ["POST", "/api/dev/accounts/feature-tour"],
  ["POST", "/api/dev/invites/expire"],
  ["POST", "/api/dev/servers/1/verification"],
  ["POST", "/api/dev/seed-messages"],
  ["POST", "/api/dev/seed-members"],
  ["POST", "/api/dev/voice-states"],
  ["GET", "/api/dev/realtime"],
  ["POST", "/api/dev/realtime/faults"],
  ["DELETE", "/api/dev/realtime/faults"],
  ["POST", "/api/dev/realtime/drop"],
  ["POST", "/api/dev/realtime/restart"],
  ["POST", "/api/dev/realtime/publish"],
] as const;

/** The back end's start log, read from the real entry point until it listens. */
async function startLog(env: Record<string, string>): Promise<string> {
  const outer = { ...process.env };
  delete outer.VELMOR_DEV_MODE;
  delete outer.NODE_ENV;
  const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], {
    cwd: BACKEND_ROOT,
    env: { ...outer, VELMOR_LOG_LEVEL: "warn", VELMOR_DATA_DIR: tempDataDir(), VELMOR_BACKEND_PORT: "0", ...env },
    stdio: ["ignore", "pipe", "inherit"],
  });
  onTestFinished(() => {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  });
  let stdout = "";
  const exited = once(child, "exit");
  await new Promise<void>((resolve, reject) => {
    child.stdout.on("data", (chunk: Buffer) => {
      stdout += chunk.toString();
      if (/^\[backend\] listening on /m.test(stdout)) resolve();
    });
    void exited.then(() => reject(new Error(`exited before listening: ${stdout}`)));
  });
  child.kill("SIGTERM");
  await exited;
  return stdout;
}

describe("development mode", () => {
  it.each([
    ["unset", { VELMOR_DEV_MODE: "" }],
    ["unset under NODE_ENV=development", { VELMOR_DEV_MODE: "", NODE_ENV: "development" }],
    ["off", { VELMOR_DEV_MODE: "0" }],
  ])("%s: every development route answers 404", async (_name, env) => {
    const { url } = await startBackend(env);
    const api = client(url);
    for (const [method, path] of DEV_ROUTES) {
      const answer = await api.call(method, path, method === "GET" ? undefined : {});
      expect([method, path, answer.status, answer.body?.error]).toEqual([method, path, 404, "NOT_FOUND"]);
    }
  });

  it("VELMOR_DEV_MODE=1 serves the mailbox and the fault knobs", async () => {
    const { url } = await startBackend({ VELMOR_DEV_MODE: "1" });
    const api = client(url);
    expect((await api.get("/api/dev/mailbox")).status).toBe(200);
    expect((await api.get("/api/dev/realtime")).status).toBe(200);
  });

  // Two real processes start side by side; a loaded machine may take a while to load their code.
  it("the start log says which mode runs", { timeout: 150_000 }, async () => {
    const [off, on] = await Promise.all([startLog({}), startLog({ VELMOR_DEV_MODE: "1" })]);
    expect(off).toContain("[backend] development mode off");
    expect(on).toContain("[backend] development mode (VELMOR_DEV_MODE=1)");
  });
});
