// Shared pieces of the desktop end-to-end tests: checks with a closing
// summary line, bounded polling, a small DevTools protocol client, and
// starting the real program with temporary folders of its own. Every wait is
// bounded.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
let WebSocket;
try {
  WebSocket = require('ws');
} catch {
  console.error(`desktop test: the test client's packages are missing; run "npm ci" in ${here} first`);
  process.exit(2);
}

export const STEP_TIMEOUT_MS = 30_000;

export const binary = process.argv[2];
if (!binary || !fs.existsSync(binary)) {
  console.error(`usage: node ${path.basename(process.argv[1])} <path to the velmor program>`);
  process.exit(2);
}

const results = [];

export function check(name, ok, detail = '') {
  results.push({ name, ok });
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${!ok && detail ? ` — ${detail}` : ''}`);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function poll(what, fn, timeoutMs = STEP_TIMEOUT_MS) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(200);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class Cdp {
  constructor(url) {
    this.url = url;
    this.nextId = 1;
    this.pending = new Map();
  }
  open() {
    return new Promise((resolve, reject) => {
      this.ws = new WebSocket(this.url, { perMessageDeflate: false });
      const timer = setTimeout(() => reject(new Error('DevTools socket did not open')), STEP_TIMEOUT_MS);
      this.ws.once('open', () => {
        clearTimeout(timer);
        resolve();
      });
      this.ws.once('error', reject);
      this.ws.on('message', (data) => {
        const msg = JSON.parse(data.toString());
        const call = this.pending.get(msg.id);
        if (!call) return;
        this.pending.delete(msg.id);
        if (msg.error) call.reject(new Error(msg.error.message));
        else call.resolve(msg.result);
      });
    });
  }
  send(method, params = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${method} got no answer`));
      }, STEP_TIMEOUT_MS);
      this.pending.set(id, {
        resolve: (v) => (clearTimeout(timer), resolve(v)),
        reject: (e) => (clearTimeout(timer), reject(e)),
      });
      this.ws.send(JSON.stringify({ id, method, params }));
    });
  }
  // Evaluates an expression in the page (awaiting a promise) and answers its value.
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (result.exceptionDetails) {
      throw new Error(result.exceptionDetails.exception?.description ?? result.exceptionDetails.text);
    }
    return result.result.value;
  }
  // Starts an expression without waiting for its answer (for calls that end
  // the program, which may take the answer with it).
  fire(expression) {
    this.send('Runtime.evaluate', { expression }).catch(() => {});
  }
  // Invokes a command through the page's bridge: { ok, value } or { ok: false, error }.
  invoke(command, args) {
    const body = args === undefined ? '' : `, ${args}`;
    return this.evaluate(
      `__VELMOR__.invoke(${JSON.stringify(command)}${body}).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))`,
    );
  }
  close() {
    this.ws?.close();
  }
}

export function waitForExit(proc, timeoutMs) {
  return new Promise((resolve) => {
    if (proc.exitCode !== null || proc.signalCode !== null) {
      resolve({ code: proc.exitCode, signal: proc.signalCode });
      return;
    }
    const timer = setTimeout(() => resolve({ code: null, signal: 'timeout' }), timeoutMs);
    proc.once('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal });
    });
  });
}

// Temporary HOME, data, config and runtime folders: the program's settings,
// its single-instance socket and its autostart entry stay inside.
export function makeHome() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'velmor-desktop-'));
  const dirs = {
    root,
    home: path.join(root, 'home'),
    data: path.join(root, 'data'),
    config: path.join(root, 'config'),
    runtime: path.join(root, 'runtime'),
  };
  for (const d of [dirs.home, dirs.data, dirs.config, dirs.runtime]) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  atEnd(() => fs.rmSync(root, { recursive: true, force: true }));
  dirs.appData = path.join(dirs.data, 'com.velmor.app');
  dirs.env = {
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_RUNTIME_DIR: dirs.runtime,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
  };
  return dirs;
}

// A running program with its output collected.
export class Velmor {
  constructor(dirs, args = [], extraEnv = {}) {
    this.dirs = dirs;
    this.out = '';
    this.err = '';
    this.args = args;
    this.extraEnv = extraEnv;
  }
  async start() {
    this.port = await freePort();
    this.proc = spawn(binary, this.args, {
      env: { ...process.env, ...this.dirs.env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${this.port}`, ...this.extraEnv },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.proc.stdout.on('data', (d) => (this.out += d));
    this.proc.stderr.on('data', (d) => (this.err += d));
    return this;
  }
  // The DevTools target of the page of "main".
  async mainTarget(prefix = 'velmor-app://localhost/') {
    return poll('the page of "main"', async () => {
      const res = await fetch(`http://127.0.0.1:${this.port}/json`);
      const targets = await res.json();
      return targets.find((t) => t.type === 'page' && t.url.startsWith(prefix));
    });
  }
  // A DevTools client on the page of "main" once it has loaded.
  async page() {
    const cdp = new Cdp((await this.mainTarget()).webSocketDebuggerUrl);
    await cdp.open();
    await poll('the page to finish loading', () => cdp.evaluate('document.readyState === "complete" && !!window.__VELMOR__'));
    return cdp;
  }
  // Whether `text` shows up on the program's standard output ('out') or
  // error stream ('err') within a few seconds: the streams come through pipes
  // of their own and may lag behind what the page sees.
  async logged(text, stream = 'out') {
    return poll(`"${text}" on ${stream}`, () => this[stream].includes(text), 10_000).catch(() => false);
  }
  waitForExit(ms = 20_000) {
    return waitForExit(this.proc, ms);
  }
  async stop() {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return { code: this.proc.exitCode, signal: this.proc.signalCode };
    this.proc.kill('SIGTERM');
    const exit = await this.waitForExit(20_000);
    if (exit.signal === 'timeout') this.proc.kill('SIGKILL');
    return exit;
  }
  kill() {
    if (this.proc && this.proc.exitCode === null) this.proc.kill('SIGKILL');
  }
}

// Runs a later launch of the program to its end: { code, out, err }.
export function runOnce(dirs, args, timeoutMs = 20_000) {
  return new Promise((resolve) => {
    const proc = spawn(binary, args, { env: { ...process.env, ...dirs.env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    proc.stdout.on('data', (d) => (out += d));
    proc.stderr.on('data', (d) => (err += d));
    const timer = setTimeout(() => proc.kill('SIGKILL'), timeoutMs);
    // 'close' comes once the output is read to its end.
    proc.once('close', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, out, err });
    });
  });
}

const cleanups = [];

// Runs `fn` when the test ends, however it ends.
export function atEnd(fn) {
  cleanups.push(fn);
}

function cleanUp() {
  for (const fn of cleanups.splice(0).reverse()) {
    try {
      fn();
    } catch {
      // Best effort: the test is ending anyway.
    }
  }
}

// Runs a test body with a time limit, then prints the closing line and ends
// the process; the programs' output is shown when a check failed. The body
// gets the list to which it adds the programs it starts.
export function runTest(body, timeLimitMs) {
  const programs = [];
  const guard = setTimeout(() => {
    console.error('desktop test: overall time limit reached');
    for (const p of programs) p.kill();
    cleanUp();
    process.exit(1);
  }, timeLimitMs);
  guard.unref();
  body(programs).then(
    () => {
      const failed = results.filter((r) => !r.ok).length;
      if (failed) {
        for (const p of programs) console.log(`--- output of velmor ---\n${p.out}\n--- errors ---\n${p.err}`);
      }
      for (const p of programs) p.kill();
      cleanUp();
      console.log(`${results.length - failed} passed, ${failed} failed`);
      process.exit(failed ? 1 : 0);
    },
    (e) => {
      console.error(e);
      for (const p of programs) p.kill();
      cleanUp();
      process.exit(1);
    },
  );
}
