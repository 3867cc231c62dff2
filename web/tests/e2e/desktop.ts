// The real desktop program for the end-to-end tests: started under xvfb-run
// (unless a display is set) with temporary home, data, config and runtime
// folders and the web engine's remote debugging on a free loopback port, and
// driven over the DevTools protocol. Needs the program built over a web
// build with the test pages (npm run build:test, then the host):
// VELMOR_DESKTOP_BIN, else ../host/build/velmor. Every wait is bounded.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import CDP from 'chrome-remote-interface';
import { afterAll, beforeAll, inject } from 'vitest';
import { TEST_PASSWORD } from './api.ts';
import { startBackend, type TestBackend } from './backend.ts';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const DESKTOP_BINARY = process.env.VELMOR_DESKTOP_BIN ?? path.join(webRoot, '../host/build/velmor');
export const HAVE_DESKTOP_BINARY = existsSync(DESKTOP_BINARY);
export const DESKTOP_ORIGIN = 'velmor-app://localhost';
export const STEP_MS = 20_000;
const RESULTS = path.join(webRoot, 'test-results');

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
export function desktopHome(): { env: NodeJS.ProcessEnv; root: string; remove(): void } {
  const root = mkdtempSync(path.join(tmpdir(), 'velmor-desktop-'));
  const dirs = { HOME: 'home', XDG_DATA_HOME: 'data', XDG_CONFIG_HOME: 'config', XDG_RUNTIME_DIR: 'runtime' };
  const env: NodeJS.ProcessEnv = { ...process.env, QTWEBENGINE_DISABLE_SANDBOX: '1' };
  for (const [name, folder] of Object.entries(dirs)) {
    const dir = path.join(root, folder);
    mkdirSync(dir, { recursive: true, mode: 0o700 });
    env[name] = dir;
  }
  // The program has ended once its `stop()` returns (nothing of its process group
  // runs any more); a suite's own helpers on this home (a window manager, a
  // notification daemon) may still be writing, so removal retries, and a folder
  // that keeps refilling is left to the system's temporary-file cleanup with a
  // warning instead of failing the suite.
  const remove = () => {
    try {
      rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch (error) {
      console.warn(`[desktop] could not remove ${root}: ${(error as Error).message}`);
    }
  };
  return { env, root, remove };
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

/** The live processes of a process group, read from /proc. */
function groupMembers(group: number): number[] {
  const members: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses.
      const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(pgrp) === group && state !== 'Z') members.push(Number(entry));
    } catch {
      // Ended while being read.
    }
  }
  return members;
}

/** The program's own process in its group (under xvfb-run it is not the child). */
function programIn(group: number): number | undefined {
  const binary = realpathSync(DESKTOP_BINARY);
  return groupMembers(group).find((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === binary;
    } catch {
      return false;
    }
  });
}

async function groupEnded(group: number, timeoutMs: number): Promise<boolean> {
  const deadline = Date.now() + timeoutMs;
  while (groupMembers(group).length > 0) {
    if (Date.now() > deadline) return false;
    await new Promise((r) => setTimeout(r, 100));
  }
  return true;
}

/**
 * Quits the program and waits until nothing of its group runs any more. Only
 * the program gets SIGTERM: it closes its pages and profile, flushes the
 * engine's storage and ends the engine's helpers, and xvfb-run takes the
 * display server down once it is gone. A signal to the whole group would end
 * the helpers and the display server under a program still writing its
 * profile (local storage lost, files appearing after the "exit").
 */
async function endGroup(child: ChildProcess): Promise<void> {
  const group = child.pid;
  if (!group) return;
  const program = programIn(group);
  if (program) process.kill(program, 'SIGTERM');
  else if (child.exitCode === null && child.signalCode === null) process.kill(group, 'SIGTERM');
  if (!(await groupEnded(group, 15_000))) {
    console.warn(`[desktop] the program's processes did not end after SIGTERM: ${groupMembers(group).join(' ')}`);
    try {
      process.kill(-group, 'SIGKILL');
    } catch {
      // Gone meanwhile.
    }
    await groupEnded(group, 5_000);
  }
  await exitOf(child, 5_000);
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
    await endGroup(child);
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

/** Opens a test page of the build (npm run build:test) in the program's main window. */
export async function openDesktopPage(program: DesktopProgram, page: string, ready: string): Promise<void> {
  await program.client.Page.enable();
  await program.client.Page.navigate({ url: `${DESKTOP_ORIGIN}${page}` });
  await poll(`the page ${page}`, () => program.evaluate<boolean>(`document.readyState === "complete" && !!(${ready})`)).catch((error: Error) => {
    throw new Error(`${error.message}: does the program embed a web build made with "npm run build:test"?\n${program.log()}`);
  });
}

export interface DesktopSuiteOptions {
  /** A test back end for the program, which it is pointed at (default true). */
  backend?: boolean;
  /** Runs once the back end is up, before the program starts: accounts, servers, messages. */
  seed?: (backend: TestBackend) => Promise<void>;
  /** The program's environment beyond its temporary home, read when it starts. */
  env?: () => NodeJS.ProcessEnv;
  args?: string[];
  /** A test page opened instead of the app, ready once the expression holds. */
  page?: { path: string; ready: string };
  /** How long `until` waits by default. */
  waitMs?: number;
}

export interface DesktopSuite {
  readonly program: DesktopProgram;
  readonly backend: TestBackend;
  readonly home: ReturnType<typeof desktopHome>;
  run<T>(expression: string): Promise<T>;
  until(what: string, expression: string, timeoutMs?: number): Promise<unknown>;
  /** A screenshot of the main window into web/test-results/; returns the file. */
  shoot(name: string): Promise<string>;
  /** As `shoot`, once the app's boot splash has gone. */
  shootApp(name: string): Promise<string>;
  /** Signs in through the test hooks of the page. */
  signIn(email: string, password?: string): Promise<void>;
  /** Loads an address of the app in the main window. */
  go(path: string): Promise<void>;
  /** Ends the program (and leaves the back end running). */
  stop(): Promise<void>;
  /** Ends the program and starts it again with the same home. */
  restart(): Promise<void>;
}

/**
 * One desktop suite's program, in a describe block: before all tests the test
 * back end starts (accepting the program's origin) and is seeded, the program
 * starts with a temporary home and is pointed at that back end (or opens a
 * test page); after all of them both end and the home is removed.
 */
export function desktopSuite(label: string, options: DesktopSuiteOptions = {}): DesktopSuite {
  const home = desktopHome();
  let program: DesktopProgram | undefined;
  let backend: TestBackend | undefined;

  const launch = async () => {
    const started = await startDesktop({ ...home.env, ...options.env?.() }, options.args);
    program = started;
    if (options.page) {
      await openDesktopPage(started, options.page.path, options.page.ready);
    } else if (backend) {
      await poll('the main page', () => started.evaluate<boolean>('document.readyState === "complete"'), 30_000);
      // A test build takes its back end from local storage: point it at this one and start again.
      await started.evaluate(`(localStorage.setItem('velmor-test-backend', ${JSON.stringify(backend.url)}), location.reload(), true)`);
    }
  };

  beforeAll(async () => {
    if (options.backend !== false) {
      const baseURL = inject('baseURL');
      backend = await startBackend(baseURL, { VELMOR_CLIENT_ORIGINS: `${baseURL},${DESKTOP_ORIGIN}` });
      await options.seed?.(backend);
    }
    await launch();
  }, 120_000);

  afterAll(async () => {
    await program?.stop();
    await backend?.stop();
    home.remove();
  }, 40_000);

  const run = <T>(expression: string) => program!.evaluate<T>(expression);
  const until = (what: string, expression: string, timeoutMs = options.waitMs ?? STEP_MS) => poll(what, () => run<unknown>(expression), timeoutMs);
  const shoot = async (name: string) => {
    mkdirSync(RESULTS, { recursive: true });
    const file = path.join(RESULTS, name);
    writeFileSync(file, Buffer.from((await program!.client.Page.captureScreenshot({ format: 'png' })).data, 'base64'));
    console.log(`[${label}] screenshot: ${file}`);
    return file;
  };
  return {
    get program() {
      return program!;
    },
    get backend() {
      return backend!;
    },
    home,
    run,
    until,
    shoot,
    async shootApp(name) {
      await until('the boot splash to go', `document.getElementById('boot-splash')?.hidden !== false`, 30_000);
      return shoot(name);
    },
    async signIn(email, password = TEST_PASSWORD) {
      if ((await run<boolean>(`window.__velmorTest.login(${JSON.stringify(email)}, ${JSON.stringify(password)})`)) !== true) throw new Error(`[${label}] ${email} could not sign in`);
    },
    async go(address) {
      await run(`(location.assign(${JSON.stringify(address)}), true)`);
    },
    stop: async () => {
      await program?.stop();
    },
    async restart() {
      await program?.stop();
      await launch();
    },
  };
}
