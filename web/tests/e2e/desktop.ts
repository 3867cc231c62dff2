// The real desktop program for the end-to-end tests: started under xvfb-run
// (unless a display is set) with temporary home, data, config and runtime
// folders and the web engine's remote debugging on a free loopback port, and
// driven over the DevTools protocol. Needs the program built over a web
// build with the test pages (npm run build:test, then the host):
// VELMOR_DESKTOP_BIN, else ../host/build/velmor. Every wait is bounded.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import CDP from 'chrome-remote-interface';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const DESKTOP_BINARY = process.env.VELMOR_DESKTOP_BIN ?? path.join(webRoot, '../host/build/velmor');
export const HAVE_DESKTOP_BINARY = existsSync(DESKTOP_BINARY);
export const DESKTOP_ORIGIN = 'velmor-app://localhost';
export const STEP_MS = 20_000;

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
  });
}

export async function poll<T>(what: string, fn: () => Promise<T | undefined | null | false>, timeoutMs = STEP_MS): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: unknown;
  while (Date.now() < deadline) {
    try {
      const value = await fn();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`timed out waiting for ${what}${last ? ` (${String(last)})` : ''}`);
}

/** Temporary folders of one user of the program: its settings and single-instance socket stay inside. */
export function desktopHome(): { env: NodeJS.ProcessEnv; remove(): void } {
  const root = mkdtempSync(path.join(tmpdir(), 'velmor-desktop-'));
  const dirs = { HOME: 'home', XDG_DATA_HOME: 'data', XDG_CONFIG_HOME: 'config', XDG_RUNTIME_DIR: 'runtime' };
  const env: NodeJS.ProcessEnv = { ...process.env, QTWEBENGINE_DISABLE_SANDBOX: '1' };
  for (const [name, folder] of Object.entries(dirs)) {
    const dir = path.join(root, folder);
    mkdirSync(dir, { recursive: true, mode: 0o700 });
    env[name] = dir;
  }
  // The engine's helpers can still be writing into the profile for a while after the
  // program exits: removal retries, and a folder that keeps refilling is left to the
  // system's temporary-file cleanup with a warning instead of failing the suite.
  const remove = () => {
    try {
      rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch (error) {
      console.warn(`[desktop] could not remove ${root}: ${(error as Error).message}`);
    }
  };
  return { env, remove };
}

export interface Exit {
  code: number | null;
  signal: NodeJS.Signals | 'timeout' | null;
}

function exitOf(child: ChildProcess, timeoutMs: number): Promise<Exit> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve({ code: child.exitCode, signal: child.signalCode });
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve({ code: null, signal: 'timeout' }), timeoutMs);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal });
    });
  });
}

function launch(args: string[], env: NodeJS.ProcessEnv): ChildProcess {
  const [command, argv] = env.DISPLAY ? [DESKTOP_BINARY, args] : ['xvfb-run', ['-a', DESKTOP_BINARY, ...args]];
  // Its own process group, so the program and its display server end together.
  return spawn(command, argv, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
}

export interface DesktopProgram {
  log(): string;
  /** Evaluates an expression in the page of "main" (awaiting a promise). */
  evaluate<T>(expression: string): Promise<T>;
  client: CDP.Client;
  waitForExit(timeoutMs?: number): Promise<Exit>;
  stop(): Promise<void>;
}

/** Starts the program and connects to the page of "main". */
export async function startDesktop(env: NodeJS.ProcessEnv, args: string[] = []): Promise<DesktopProgram> {
  const port = await freePort();
  const child = launch(args, { ...env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` });
  let output = '';
  child.stdout?.on('data', (d) => (output += d));
  child.stderr?.on('data', (d) => (output += d));
  const stop = async () => {
    await client?.close().catch(() => {});
    if (child.pid && child.exitCode === null && child.signalCode === null) {
      process.kill(-child.pid, 'SIGTERM');
      if ((await exitOf(child, 10_000)).signal === 'timeout') process.kill(-child.pid, 'SIGKILL');
    }
  };
  let client: CDP.Client | undefined;
  try {
    const target = await poll('the page of "main"', async () => {
      const targets = (await (await fetch(`http://127.0.0.1:${port}/json`)).json()) as { type: string; url: string; webSocketDebuggerUrl: string }[];
      return targets.find((t) => t.type === 'page' && t.url.startsWith(`${DESKTOP_ORIGIN}/`));
    });
    client = await CDP({ target: target.webSocketDebuggerUrl });
  } catch (error) {
    await stop();
    throw new Error(`${(error as Error).message}\n${output}`);
  }
  const connected = client;
  // As in the browser tests (browser.ts): the user answered the soft push prompt already.
  const settlePrompt = `try { if (localStorage.getItem('velmor-push-prompt') === null) localStorage.setItem('velmor-push-prompt', '{"settled":true}'); } catch {}`;
  await connected.Page.addScriptToEvaluateOnNewDocument({ source: settlePrompt }).catch(() => {});
  await connected.Runtime.evaluate({ expression: settlePrompt }).catch(() => {});
  return {
    client: connected,
    log: () => output,
    async evaluate<T>(expression: string): Promise<T> {
      const { result, exceptionDetails } = await connected.Runtime.evaluate({ expression, returnByValue: true, awaitPromise: true });
      if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
      return result.value as T;
    },
    waitForExit: (timeoutMs = STEP_MS) => exitOf(child, timeoutMs),
    stop,
  };
}

/** Runs a later launch of the program to its end. */
export async function runDesktopOnce(env: NodeJS.ProcessEnv, args: string[], timeoutMs = STEP_MS): Promise<Exit & { output: string }> {
  const child = launch(args, env);
  let output = '';
  child.stdout?.on('data', (d) => (output += d));
  child.stderr?.on('data', (d) => (output += d));
  const exit = await exitOf(child, timeoutMs);
  if (exit.signal === 'timeout' && child.pid) process.kill(-child.pid, 'SIGKILL');
  return { ...exit, output };
}
