// Benchmark: the desktop program beside Debian's Chromium showing the same web
// build, both under one Xvfb, against the local back end with a 1,000-message
// channel. Each program is signed in once; then, per run, each starts from
// exec with its saved session, opens the big channel's server from the rail as
// soon as the rail shows it (cold), opens a second server and comes back
// (warm), and both sit idle side by side before their process trees' PSS and
// RSS are summed from /proc. Start milestones are the page's own marks
// ("velmor:splash", "velmor:layout") against the time of exec, with the steps
// between them read from the page's navigation and resource timings. Prints
// medians and fails only when it cannot run.
//
// VELMOR_BENCH_RUNS (3), VELMOR_BENCH_IDLE_S (30) and VELMOR_BENCH_DESKTOP_BIN
// (the release build, else the test build of the host) tune it.
// VELMOR_BENCH_HOVER_MS (0) lets the pointer rest that long on the server's
// rail button before the cold open's click, as a person's does.
// VELMOR_BENCH_TRACE_DIR (unset) records each program's DevTools trace from the
// moment the benchmark reaches its page to the cold open's message in that
// folder (one file per program and run, for the DevTools performance panel) and
// prints where the page's main thread spent the cold open; tracing slows both
// programs, so the other figures of such a run are not comparable with those of
// a plain one. The warm open is recorded as well (`<program>-run<n>-warm.json`);
// each file carries the open's time from the click to the message in the
// document as the metadata event "velmor:inDocument", and its script samples,
// which tests/perf/traceSummary.mjs sums per function, script and trace event.
import { spawn, type ChildProcess } from 'node:child_process';
import type { EventEmitter } from 'node:events';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import CDP from 'chrome-remote-interface';
import { afterAll, beforeAll, expect, inject, it } from 'vitest';
import { backendApi, TEST_PASSWORD, type TestAccount } from '../e2e/api.ts';
import { requireTestBuild, TEST_BACKEND_STORAGE_KEY } from '../e2e/app.ts';
import { startBackend, type TestBackend } from '../e2e/backend.ts';
import { CHROMIUM } from '../e2e/browser.ts';
import { DESKTOP_ORIGIN, desktopHome, freePort, poll } from '../e2e/desktop.ts';
import { serverWithMembers } from '../e2e/messageListPage.ts';
import { footprint, listProcesses, median, otherEngineProcesses, programProcesses, type Footprint } from './processTree.ts';

requireTestBuild();

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const DESKTOP_BIN =
  process.env.VELMOR_BENCH_DESKTOP_BIN ??
  [path.join(webRoot, '../host/build-release/velmor'), path.join(webRoot, '../host/build/velmor')].find((file) => existsSync(file));
const RUNS = Math.max(1, Number(process.env.VELMOR_BENCH_RUNS ?? 3));
const IDLE_MS = Math.max(1, Number(process.env.VELMOR_BENCH_IDLE_S ?? 30)) * 1000;
const HOVER_MS = Math.max(0, Number(process.env.VELMOR_BENCH_HOVER_MS ?? 0));
const CHANNEL_SIZE = 1000;
const GOALS = { pssMiB: 300, ratio: 0.6, splashMs: 400, layoutMs: 800, coldMs: 250, warmMs: 50 };
const START_MS = 60_000;
const TRACE_DIR = process.env.VELMOR_BENCH_TRACE_DIR;
const TRACE_CATEGORIES =
  'toplevel,devtools.timeline,disabled-by-default-devtools.timeline,v8,v8.execute,disabled-by-default-v8.compile,blink,loading,disabled-by-default-v8.cpu_profiler';

if (!DESKTOP_BIN) console.log('[bench] desktop footprint skipped: no desktop program built');

interface Program {
  label: string;
  pid: number;
  /** A folder of this launch that its helpers name on their command lines. */
  marker: string;
  execAt: number;
  client: CDP.Client;
  evaluate<T>(expression: string): Promise<T>;
  log(): string;
  stop(): Promise<void>;
}

function exited(child: ChildProcess, timeoutMs: number): Promise<boolean> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), timeoutMs);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve(true);
    });
  });
}

/** Starts a program in a process group of its own and connects to its page whose address starts with `origin`. */
async function launch(label: string, command: string, args: string[], env: NodeJS.ProcessEnv, port: number, origin: string, marker: string): Promise<Program> {
  const execAt = Date.now();
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout?.on('data', (d) => (output += d));
  child.stderr?.on('data', (d) => (output += d));
  let client: CDP.Client | undefined;
  const stop = async () => {
    // A browser asked to close over DevTools writes its profile first. It answers
    // before it has done so: a signal sent before it has exited ends it with its
    // local storage unwritten (the saved session lost at the next start). One that
    // cannot be asked (the desktop program), or does not answer within 5 s or end
    // within 15 s, gets the signal below.
    if (client) {
      const asked = await Promise.race([client.send('Browser.close').then(() => true, () => false), new Promise<boolean>((r) => setTimeout(() => r(false), 5000))]);
      if (asked) await exited(child, 15_000);
    }
    await client?.close().catch(() => {});
    if (child.pid && child.exitCode === null && child.signalCode === null) {
      // The program first, alone, so it can shut its helpers down and write its
      // profile (a signal to the whole group ends its storage process before that).
      process.kill(child.pid, 'SIGTERM');
      if (!(await exited(child, 15_000))) process.kill(-child.pid, 'SIGKILL');
      else {
        try {
          process.kill(-child.pid, 'SIGTERM');
        } catch {
          // the group is gone with it
        }
      }
    }
    // Helpers that left the group (a crash handler) end with their program.
    for (const p of programProcesses(listProcesses(), -1, marker)) {
      try {
        process.kill(p.pid, 'SIGTERM');
      } catch {
        // gone already
      }
    }
  };
  try {
    const target = await poll(
      `the page of ${label}`,
      async () => {
        const targets = (await (await fetch(`http://127.0.0.1:${port}/json`)).json()) as { type: string; url: string; webSocketDebuggerUrl: string }[];
        return targets.find((t) => t.type === 'page' && t.url.startsWith(origin));
      },
      START_MS,
    );
    client = await CDP({ target: target.webSocketDebuggerUrl });
  } catch (error) {
    await stop();
    throw new Error(`${(error as Error).message}\n${output}`);
  }
  const connected = client;
  return {
    label,
    pid: child.pid!,
    marker,
    execAt,
    client: connected,
    log: () => output,
    async evaluate<T>(expression: string): Promise<T> {
      const { result, exceptionDetails } = await connected.Runtime.evaluate({ expression, returnByValue: true, awaitPromise: true });
      if (exceptionDetails) throw new Error(`${label}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
      return result.value as T;
    },
    stop,
  };
}

interface Side {
  label: string;
  start(): Promise<Program>;
  remove(): void;
}

function velmorSide(display: string): Side {
  const home = desktopHome();
  return {
    label: 'Velmor',
    async start() {
      const port = await freePort();
      const env = { ...home.env, DISPLAY: display, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` };
      return launch('Velmor', DESKTOP_BIN!, [], env, port, `${DESKTOP_ORIGIN}/`, home.env.XDG_DATA_HOME!);
    },
    remove: () => home.remove(),
  };
}

function chromiumSide(display: string, baseURL: string): Side {
  const profile = mkdtempSync(path.join(tmpdir(), 'velmor-bench-chromium-'));
  return {
    label: 'Chromium',
    async start() {
      const port = await freePort();
      const args = [
        `--user-data-dir=${profile}`,
        `--remote-debugging-port=${port}`,
        '--no-sandbox',
        '--no-first-run',
        '--no-default-browser-check',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--disable-quic',
        '--password-store=basic',
        '--window-size=1280,800',
        `--app=${baseURL}/`,
      ];
      return launch('Chromium', CHROMIUM, args, { ...process.env, DISPLAY: display }, port, `${baseURL}/`, profile);
    },
    remove: () => rmSync(profile, { recursive: true, force: true }),
  };
}

/** Points the page at the test back end, signs in through the test build's hook and waits for the main layout. */
async function signIn(program: Program, backendUrl: string, account: TestAccount): Promise<void> {
  await poll('the first page', () => program.evaluate<boolean>('location.protocol !== "about:" && document.readyState === "complete"'), START_MS);
  // The reloaded document lacks the old one's flag.
  const key = JSON.stringify(TEST_BACKEND_STORAGE_KEY);
  const url = JSON.stringify(backendUrl);
  for (let attempt = 1; ; attempt += 1) {
    try {
      await program.evaluate(`(localStorage.setItem(${key}, ${url}), window.__benchOld = true, location.reload(), true)`);
      break;
    } catch (error) {
      // The reload (ours, or one the page started itself) can end the evaluation before it answers:
      // go on once the back end's address is stored, else point the new document at it again.
      const message = (error as Error).message;
      if (attempt === 3 || !/navigated|context was destroyed/i.test(message)) throw new Error(`${program.label} pointing at the back end: ${message}`);
      await poll('the page again', () => program.evaluate<boolean>('document.readyState === "complete"'), START_MS);
      if (await program.evaluate<boolean>(`localStorage.getItem(${key}) === ${url}`).catch(() => false)) break;
    }
  }
  await poll('the test hook', () => program.evaluate<boolean>('!window.__benchOld && window.__velmorTest !== undefined'), START_MS);
  const login = `window.__velmorTest.login(${JSON.stringify(account.email)}, ${JSON.stringify(TEST_PASSWORD)})`;
  let signedIn = false;
  for (let attempt = 1; ; attempt += 1) {
    try {
      signedIn = await program.evaluate<boolean>(login);
      break;
    } catch (error) {
      // A page that loads itself again meanwhile (on a busy machine) ends the evaluation: sign in on the new document.
      const message = (error as Error).message;
      if (attempt === 3 || !/navigated|context was destroyed/i.test(message)) throw new Error(`${program.label} signing in: ${message}`);
      await poll('the test hook again', () => program.evaluate<boolean>('document.readyState === "complete" && window.__velmorTest !== undefined'), START_MS);
    }
  }
  expect(signedIn, `${program.label} signs in`).toBe(true);
  await poll('the main layout', () => program.evaluate<boolean>('!!document.querySelector("[data-testid=layout]")'), START_MS);
  // Local storage reaches the disk a moment later.
  await new Promise((r) => setTimeout(r, 3000));
}

/**
 * In the page: waits for the server's rail button, clicks it, and answers how
 * long after the click the message `messageId` was in the document and after
 * its next frame. Bounded by `limitMs`.
 */
function openServerScript(serverId: string, messageId: string, limitMs: number, channelId: string, hoverMs = 0): string {
  return `new Promise((resolve, reject) => {
    const restOn = (rail, then) => {
      if (!${hoverMs}) return then();
      rail.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body }));
      setTimeout(then, ${hoverMs});
    };
    const started = performance.now();
    const failAt = started + ${limitMs};
    const button = () => document.querySelector('[data-testid="rail-server"][data-server-id="${serverId}"]');
    const shown = () => document.querySelector('[data-message-id="${messageId}"]');
    const waitFor = (find, then) => {
      const check = () => {
        const found = find();
        if (found) { observer.disconnect(); clearInterval(timer); then(found); return true; }
        if (performance.now() > failAt) { observer.disconnect(); clearInterval(timer); reject(new Error('timed out at ' + location.pathname + ': ' + (document.body ? document.body.innerText.replace(/\\s+/g, ' ').slice(0, 300) : 'no body'))); return true; }
        return false;
      };
      const observer = new MutationObserver(check);
      const timer = setInterval(check, 50);
      if (!check()) observer.observe(document, { childList: true, subtree: true });
    };
    waitFor(button, (rail) => restOn(rail, () => {
      const path = location.pathname;
      const clickedAt = performance.now();
      // The main thread's long tasks (50 ms or more) from the click on.
      const longTasks = [];
      let tasks = null;
      try { tasks = new PerformanceObserver((list) => longTasks.push(...list.getEntries())); tasks.observe({ type: 'longtask' }); } catch {}
      rail.click();
      waitFor(shown, () => {
        const inDocument = performance.now() - clickedAt;
        let done = false;
        // The channel's newest page, when the open had to ask for it.
        const page = performance.getEntriesByType('resource').find((e) => e.name.includes('/api/messages/${channelId}?') && e.name.includes('page=1') && e.startTime >= clickedAt - 1);
        const answered = page ? page.responseEnd - clickedAt : NaN;
        const busyUntilShown = () => {
          if (!tasks) return NaN;
          longTasks.push(...tasks.takeRecords());
          tasks.disconnect();
          return longTasks.filter((e) => e.startTime + e.duration > clickedAt && e.startTime < clickedAt + inDocument).reduce((sum, e) => sum + Math.min(e.startTime + e.duration, clickedAt + inDocument) - Math.max(e.startTime, clickedAt), 0);
        };
        const finish = () => { if (done) return; done = true; resolve({ inDocument, painted: performance.now() - clickedAt, answered, busy: busyUntilShown(), path, clickedAt }); };
        requestAnimationFrame(() => setTimeout(finish, 0));
        setTimeout(finish, 500);
      });
    }));
  })`;
}

interface OpenFigure {
  inDocument: number;
  /** The main thread's time in long tasks between the click and the message in the document (NaN where not observable). */
  busy: number;
  painted: number;
  /** When the channel's newest page had arrived (NaN when it was not asked for). */
  answered: number;
  path: string;
}

interface TraceEvent {
  name: string;
  ph: string;
  pid: number;
  tid: number;
  ts: number;
  dur?: number;
  args?: { name?: string; data?: { type?: string } };
}

/** Where the page's main thread spent the cold open, from the click to the message in the document. */
interface ColdTrace {
  /** Time in tasks. */
  busy: number;
  /** Parsing and compiling scripts (the engine's own parse and compile steps, each counted once). */
  compile: number;
  /** From the benchmark reaching the page to the message: parsing and compiling scripts on the main thread, and scripts parsed off it (the engine's script streaming). */
  compileAll: number;
  background: number;
}

/** A trace's metadata event with the open's time from the click to the message in the document. */
const inDocumentEvent = (ms: number) => ({ name: 'velmor:inDocument', ph: 'M', pid: 0, tid: 0, ts: 0, args: { ms } });

const COMPILE_STEP = /^(V8\.(Parse|PreParse|Compile)|v8\.(compile|parse)Module)/;

function coldTrace(events: TraceEvent[], inDocument: number): ColdTrace {
  const none = { busy: NaN, compile: NaN, compileAll: NaN, background: NaN };
  const click = events.find((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'click');
  if (!click) return none;
  const from = click.ts;
  const to = from + inDocument * 1000;
  const pid = click.pid;
  const within = (e: TraceEvent, start: number) => e.ph === 'X' && e.pid === pid && e.ts < to && e.ts + (e.dur ?? 0) > start;
  const clipped = (e: TraceEvent, start: number) => (Math.min(e.ts + (e.dur ?? 0), to) - Math.max(e.ts, start)) / 1000;
  const main = events.filter((e) => within(e, -Infinity) && e.tid === click.tid).sort((a, b) => a.ts - b.ts || (b.dur ?? 0) - (a.dur ?? 0));
  // Outermost tasks give the busy time; compile steps count only where no compile step encloses them.
  const outermost = (pick: (e: TraceEvent) => boolean, start: number) => {
    let sum = 0;
    let end = -Infinity;
    for (const e of main) {
      if (!pick(e) || e.ts < end || e.ts + (e.dur ?? 0) <= start) continue;
      sum += clipped(e, start);
      end = e.ts + (e.dur ?? 0);
    }
    return sum;
  };
  const compiling = (e: TraceEvent) => COMPILE_STEP.test(e.name);
  const background = events
    .filter((e) => within(e, -Infinity) && e.tid !== click.tid && e.name === 'v8.parseOnBackground')
    .reduce((sum, e) => sum + clipped(e, -Infinity), 0);
  return {
    busy: outermost((e) => e.name === 'ThreadControllerImpl::RunTask', from),
    compile: outermost(compiling, from),
    compileAll: outermost(compiling, -Infinity),
    background,
  };
}

interface RunFigures {
  splash: number;
  layout: number;
  /** Where the start's time goes, from exec as the two above (NaN when the page has no such entry). */
  steps: Record<StartStep, number>;
  cold: number;
  /** The cold open's steps after the click: the newest page answered, the message in the document. */
  coldAnswered: number;
  coldInDocument: number;
  coldBusy: number;
  warm: number;
  coldFrom: string;
  /** From the trace, when one was recorded. */
  coldTrace?: ColdTrace;
}

/**
 * The start's steps: the page asked for (the engine is up), its document
 * parsed, its scripts run, the saved session's restore asked and answered.
 */
const START_STEPS = ['page asked', 'parsed', 'scripts run', 'restore asked', 'restore answered'] as const;
type StartStep = (typeof START_STEPS)[number];

interface PageMarks {
  origin: number;
  splash: number | null;
  layout: number | null;
  steps: Record<StartStep, number | null>;
}

const MARKS = `(() => {
  const at = (name) => { const e = performance.getEntriesByName(name)[0]; return e ? e.startTime : null; };
  const nav = performance.getEntriesByType('navigation')[0];
  const restore = performance.getEntriesByType('resource').find((e) => e.name.includes('/api/auth/refresh'));
  return {
    origin: performance.timeOrigin,
    splash: at('velmor:splash'),
    layout: at('velmor:layout'),
    steps: {
      'page asked': nav ? nav.fetchStart : null,
      parsed: nav ? nav.domInteractive : null,
      'scripts run': nav ? nav.domContentLoadedEventEnd : null,
      'restore asked': restore ? restore.startTime : null,
      'restore answered': restore ? restore.responseEnd : null,
    },
  };
})()`;

/** The first evaluation may meet the blank document the program starts with, which its page then replaces. */
async function evaluateOnPage<T>(program: Program, expression: string): Promise<T> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await program.evaluate<T>(expression);
    } catch (error) {
      if (attempt === 3 || !/navigated|context was destroyed/i.test((error as Error).message)) throw error;
    }
  }
}

interface OpenTarget {
  serverId: string;
  channelId: string;
  lastId: string;
}

const open = (target: OpenTarget, hoverMs = 0) => openServerScript(target.serverId, target.lastId, START_MS, target.channelId, hoverMs);

async function measureStart(program: Program, big: OpenTarget, small: OpenTarget, run: number): Promise<RunFigures> {
  const traced: TraceEvent[] = [];
  if (TRACE_DIR) {
    (program.client as unknown as EventEmitter).on('Tracing.dataCollected', (data: { value: TraceEvent[] }) => traced.push(...data.value));
    await program.client.send('Tracing.start' as never, {
      categories: TRACE_CATEGORIES,
      transferMode: 'ReportEvents',
    } as never);
  }
  const cold = await evaluateOnPage<OpenFigure>(program, open(big, HOVER_MS));
  let traceFigures: ColdTrace | undefined;
  if (TRACE_DIR) {
    const complete = new Promise((resolve) => (program.client as unknown as EventEmitter).once('Tracing.tracingComplete', resolve));
    await program.client.send('Tracing.end' as never);
    await Promise.race([complete, new Promise((resolve) => setTimeout(resolve, 20_000))]);
    mkdirSync(TRACE_DIR, { recursive: true });
    writeFileSync(path.join(TRACE_DIR, `${program.label}-run${run}.json`), JSON.stringify({ traceEvents: [...traced, inDocumentEvent(cold.inDocument)] }));
    traceFigures = coldTrace(traced, cold.inDocument);
  }
  await poll('the start marks', async () => (await program.evaluate<PageMarks>(MARKS)).layout !== null, START_MS);
  const marks = await program.evaluate<PageMarks>(MARKS);
  await program.evaluate<OpenFigure>(open(small));
  const warmTraced: TraceEvent[] = [];
  const collectWarm = (data: { value: TraceEvent[] }) => warmTraced.push(...data.value);
  if (TRACE_DIR) {
    (program.client as unknown as EventEmitter).removeAllListeners('Tracing.dataCollected').on('Tracing.dataCollected', collectWarm);
    await program.client.send('Tracing.start' as never, { categories: TRACE_CATEGORIES, transferMode: 'ReportEvents' } as never);
  }
  const warm = await program.evaluate<OpenFigure>(open(big));
  if (TRACE_DIR) {
    const complete = new Promise((resolve) => (program.client as unknown as EventEmitter).once('Tracing.tracingComplete', resolve));
    await program.client.send('Tracing.end' as never);
    await Promise.race([complete, new Promise((resolve) => setTimeout(resolve, 20_000))]);
    (program.client as unknown as EventEmitter).off('Tracing.dataCollected', collectWarm);
    writeFileSync(path.join(TRACE_DIR, `${program.label}-run${run}-warm.json`), JSON.stringify({ traceEvents: [...warmTraced, inDocumentEvent(warm.inDocument)] }));
  }
  const fromExec = (mark: number | null) => (mark === null ? NaN : marks.origin + mark - program.execAt);
  const steps = Object.fromEntries(START_STEPS.map((step) => [step, fromExec(marks.steps[step])])) as Record<StartStep, number>;
  return {
    splash: fromExec(marks.splash),
    layout: fromExec(marks.layout),
    steps,
    cold: cold.painted,
    coldAnswered: cold.answered,
    coldInDocument: cold.inDocument,
    coldBusy: cold.busy,
    warm: warm.painted,
    coldFrom: cold.path,
    coldTrace: traceFigures,
  };
}

interface Sample {
  memory: Footprint;
  heapUsedMiB: number;
}

async function sample(program: Program, all: ReturnType<typeof listProcesses>): Promise<Sample & { pids: number[] }> {
  const processes = programProcesses(all, program.pid, program.marker);
  const heap = (await program.client.send('Runtime.getHeapUsage')) as { usedSize: number };
  return { memory: footprint(processes), heapUsedMiB: heap.usedSize / 2 ** 20, pids: processes.map((p) => p.pid) };
}

const mib = (kib: number) => kib / 1024;
const fmt = (value: number, digits = 0) => (Number.isFinite(value) ? value.toFixed(digits) : 'n/a');

function startXvfb(): Promise<{ display: string; stop(): void }> {
  const taken = new Set(readdirSync('/tmp/.X11-unix', { withFileTypes: true }).map((e) => e.name));
  let n = 140 + Math.floor(Math.random() * 200);
  while (taken.has(`X${n}`)) n += 1;
  const display = `:${n}`;
  const child = spawn('Xvfb', [display, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: 'ignore', detached: true });
  const stop = () => {
    try {
      process.kill(-child.pid!, 'SIGTERM');
    } catch {
      // already gone
    }
  };
  return poll('the display', async () => existsSync(`/tmp/.X11-unix/X${n}`) || (child.exitCode !== null ? Promise.reject(new Error('Xvfb exited')) : false), 20_000).then(
    () => ({ display, stop }),
    (error: Error) => {
      stop();
      throw error;
    },
  );
}

let backend: TestBackend | undefined;
let xvfb: { display: string; stop(): void } | undefined;
const sides: Side[] = [];
const running: Program[] = [];

beforeAll(async () => {
  if (!DESKTOP_BIN) return;
  backend = await startBackend(inject('baseURL'), { VELMOR_CLIENT_ORIGINS: `${inject('baseURL')},${DESKTOP_ORIGIN}` });
  xvfb = await startXvfb();
}, 120_000);

afterAll(async () => {
  for (const program of running) await program.stop().catch(() => {});
  for (const side of sides) side.remove();
  xvfb?.stop();
  await backend?.stop();
}, 60_000);

it.skipIf(!DESKTOP_BIN)(
  'measures idle memory and start of the desktop program beside Chromium',
  async () => {
    const baseURL = inject('baseURL');
    const api = backendApi(() => backend!.url);
    const reader = await api.registerAccount('bench');
    const big = await serverWithMembers(api, reader, []);
    const bigSeed = await api.call<{ lastId: string }>('POST', '/api/dev/seed-messages', { channelId: big.general, count: CHANNEL_SIZE, intervalMs: 30_000 }, reader.token);
    const small = await serverWithMembers(api, reader, []);
    const smallSeed = await api.call<{ lastId: string }>('POST', '/api/dev/seed-messages', { channelId: small.general, count: 20, content: 'Quay' }, reader.token);
    const bigServer = { serverId: big.serverId, channelId: big.general, lastId: bigSeed.lastId };
    const smallServer = { serverId: small.serverId, channelId: small.general, lastId: smallSeed.lastId };

    sides.push(velmorSide(xvfb!.display), chromiumSide(xvfb!.display, baseURL));
    for (const side of sides) {
      const program = await side.start();
      running.push(program);
      await signIn(program, backend!.url, reader);
      await program.stop();
      running.pop();
    }

    const figures: Record<string, RunFigures[]> = { Velmor: [], Chromium: [] };
    let chromiumLostSession = false;
    const samples: Record<string, Sample[]> = { Velmor: [], Chromium: [] };
    const others: number[] = [];
    const loads: number[] = [];
    for (let run = 1; run <= RUNS; run += 1) {
      const programs: Program[] = [];
      for (const side of sides) {
        const program = await side.start();
        running.push(program);
        programs.push(program);
        const unmeasured = {
          splash: NaN,
          layout: NaN,
          steps: Object.fromEntries(START_STEPS.map((step) => [step, NaN])) as Record<StartStep, number>,
          cold: NaN,
          coldAnswered: NaN,
          coldInDocument: NaN,
          coldBusy: NaN,
          warm: NaN,
          coldFrom: '',
        };
        if (side.label === 'Chromium' && chromiumLostSession) {
          figures[side.label].push(unmeasured);
          continue;
        }
        try {
          figures[side.label].push(await measureStart(program, bigServer, smallServer, run));
        } catch (error) {
          // Only the comparison suffers when the browser lost its saved session: its start figures
          // stay out (in later runs too, without waiting for it again).
          if (side.label !== 'Chromium') throw error;
          chromiumLostSession = true;
          console.log(`[bench] Chromium start not measured: ${(error as Error).message.slice(0, 160)}`);
          figures[side.label].push(unmeasured);
        }
      }
      await new Promise((r) => setTimeout(r, IDLE_MS));
      const all = listProcesses();
      const ours = new Set<number>();
      for (const program of programs) {
        const taken = await sample(program, all);
        taken.pids.forEach((pid) => ours.add(pid));
        samples[program.label].push(taken);
      }
      others.push(otherEngineProcesses(all, ours));
      loads.push(loadavg()[0]);
      const v = samples.Velmor.at(-1)!;
      const c = samples.Chromium.at(-1)!;
      console.log(
        `[bench] run ${run}: Velmor ${fmt(mib(v.memory.pssKiB))} MiB PSS (${v.memory.perProcess.map((p) => `${p.kind} ${fmt(mib(p.pssKiB))}`).join(', ')}), ` +
          `Chromium ${fmt(mib(c.memory.pssKiB))} MiB (${c.memory.perProcess.length} processes); load ${loadavg()[0].toFixed(1)}`,
      );
      for (const program of programs) {
        await program.stop();
        running.splice(running.indexOf(program), 1);
      }
    }

    const med = (label: string, pick: (f: RunFigures) => number) => median(figures[label].map(pick));
    const memory = (label: string, pick: (s: Sample) => number) => median(samples[label].map(pick));
    const pss = { v: memory('Velmor', (s) => mib(s.memory.pssKiB)), c: memory('Chromium', (s) => mib(s.memory.pssKiB)) };
    const rss = { v: memory('Velmor', (s) => mib(s.memory.rssKiB)), c: memory('Chromium', (s) => mib(s.memory.rssKiB)) };
    const heap = { v: memory('Velmor', (s) => s.heapUsedMiB), c: memory('Chromium', (s) => s.heapUsedMiB) };
    const both = (pick: (f: RunFigures) => number, digits = 0) => `${fmt(med('Velmor', pick), digits)} ms (Chromium ${fmt(med('Chromium', pick), digits)})`;

    console.log(`[bench] desktop program: ${DESKTOP_BIN}; ${RUNS} run(s), idle ${IDLE_MS / 1000} s; medians`);
    console.log(
      `[bench] idle memory: Velmor ${fmt(pss.v)} MiB PSS, Chromium ${fmt(pss.c)} MiB, ratio ${fmt(pss.v / pss.c, 2)} ` +
        `(goal ≤ ${GOALS.pssMiB} MiB and ≤ ${GOALS.ratio}); RSS ${fmt(rss.v)} against ${fmt(rss.c)} MiB; ` +
        `JS heap ${fmt(heap.v, 1)} against ${fmt(heap.c, 1)} MiB`,
    );
    console.log(`[bench] start: splash ${both((f) => f.splash)}, layout ${both((f) => f.layout)} (goal ≤ ${GOALS.splashMs}, ≤ ${GOALS.layoutMs} ms)`);
    console.log(
      `[bench] start steps from exec: ${START_STEPS.map((step) => `${step} ${both((f) => f.steps[step])}`).join(', ')}, splash painted, layout as above`,
    );
    console.log(`[bench] open server: cold ${both((f) => f.cold)}, warm ${both((f) => f.warm, 1)} (goal ≤ ${GOALS.coldMs}, ≤ ${GOALS.warmMs} ms)`);
    console.log(
      `[bench] cold open steps from the click: newest page answered ${both((f) => f.coldAnswered)}, message in the document ${both((f) => f.coldInDocument)}, painted as above; ` +
        `main thread in long tasks until the message ${both((f) => f.coldBusy)}`,
    );
    if (TRACE_DIR) {
      const traced = (pick: (t: ColdTrace) => number) => both((f) => (f.coldTrace ? pick(f.coldTrace) : NaN));
      console.log(
        `[bench] cold open on the page's main thread from the click to the message (traces in ${TRACE_DIR}): busy ${traced((t) => t.busy)}, ` +
          `parsing and compiling scripts ${traced((t) => t.compile)}; since the page was reached: parsing and compiling scripts on the main thread ${traced((t) => t.compileAll)}, ` +
          `scripts parsed off it ${traced((t) => t.background)}`,
      );
    }
    console.log(
      `[bench] conditions: ${fmt(median(others))} other web engine or Chromium processes running, load average ${fmt(median(loads), 1)}; ` +
        `cold opens clicked from ${[...new Set(figures.Velmor.map((f) => f.coldFrom))].join(', ')}`,
    );

    // The benchmark checks that it measured, never the figures.
    expect(figures.Velmor.every((f) => Number.isFinite(f.layout))).toBe(true);
    expect(pss.v).toBeGreaterThan(0);
    expect(pss.c).toBeGreaterThan(0);
  },
  900_000,
);
