// The real entry point as a child process: the line scripts wait for, and shutdown on signals.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { io as connect } from "socket.io-client";
import { describe, expect, it, onTestFinished } from "vitest";
import { BACKEND_ROOT } from "../src/config.js";
import { tempDataDir } from "./helpers.js";

function run(script: string, env: Record<string, string>) {
  const child = spawn(process.execPath, ["--import", "tsx", script], {
    cwd: BACKEND_ROOT,
    env: { ...process.env, VELMOR_LOG_LEVEL: "warn", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  onTestFinished(() => {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (chunk: Buffer) => (stdout += chunk.toString()));
  child.stderr.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
  const exited = once(child, "exit").then(([code]) => code as number | null);
  const waitFor = (pattern: RegExp) =>
    new Promise<RegExpMatchArray>((resolve, reject) => {
      const check = () => {
        const match = pattern.exec(stdout);
        if (match) resolve(match);
      };
      child.stdout.on("data", check);
      check();
      void exited.then(() => reject(new Error(`exited before ${pattern}: ${stdout}${stderr}`)));
    });
  return { child, exited, waitFor, output: () => ({ stdout, stderr }) };
}

describe("processes", () => {
  it("seeds, prints its listening line, serves, and stops cleanly on SIGTERM with a socket open", async () => {
    const env = { VELMOR_DATA_DIR: tempDataDir(), VELMOR_BACKEND_PORT: "0" };

    const seeding = run("src/cli/seed.ts", env);
    expect(await seeding.exited).toBe(0);
    expect(seeding.output().stdout).toMatch(/\[seed\] account demo@velmor\.local .*: created/);

    const server = run("src/main.ts", env);
    const [, url] = await server.waitFor(/^\[backend\] listening on (http:\/\/127\.0\.0\.1:\d+)$/m);
    expect(await (await fetch(`${url}/api/status`)).json()).toMatchObject({ status: "ok", backendUrl: url });

    const socket = connect(url!, { transports: ["websocket"], reconnection: false });
    await new Promise((resolve) => socket.once("connect", () => resolve(undefined)));
    const disconnected = new Promise((resolve) => socket.once("disconnect", resolve));

    server.child.kill("SIGTERM");
    expect(await server.exited).toBe(0);
    await disconnected;
    expect(server.output().stdout).toContain("[backend] stopped");
    // Two child processes compile the sources on start; on a busy machine that alone can take seconds.
  }, 90_000);

  it("exits 1 with a clear message on a bad setting", async () => {
    const server = run("src/main.ts", { VELMOR_DATA_DIR: tempDataDir(), VELMOR_BACKEND_PORT: "http" });
    expect(await server.exited).toBe(1);
    expect(server.output().stderr).toContain("[backend] configuration error: VELMOR_BACKEND_PORT");
  });
});
