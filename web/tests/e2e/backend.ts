// The local back end (backend/) for end-to-end tests: started from its sources
// on a free loopback port with a temporary data folder and development mode
// on, allowing the test client's origin. Each test file starts the ones it
// needs, with the settings it needs.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const backendDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../backend');
const READY = /\[backend\] listening on (http:\/\/\S+)/;
const START_TIMEOUT_MS = 30_000;
const STOP_TIMEOUT_MS = 10_000;

export interface TestBackend {
  url: string;
  /** The back end's data folder (its SQLite database is "velmor.sqlite3" there). */
  dataDir: string;
  /** Ends the back end's process and starts a new one on the same port and data folder. */
  restart(): Promise<void>;
  stop(): Promise<void>;
}

/** Settings every test back end gets; a test's own settings win. */
const DEFAULTS: Record<string, string> = {
  VELMOR_BACKEND_HOST: '127.0.0.1',
  VELMOR_BACKEND_PORT: '0',
  VELMOR_DEV_MODE: '1',
  VELMOR_LOG_LEVEL: 'silent',
  VELMOR_SCRYPT_COST: '10',
  VELMOR_REQUIRE_EMAIL_VERIFICATION: '0',
  VELMOR_RATE_LIMIT_LOGIN: 'off',
  VELMOR_RATE_LIMIT_REGISTER: 'off',
  VELMOR_RATE_LIMIT_PASSWORD_RESET: 'off',
  VELMOR_RATE_LIMIT_VERIFICATION: 'off',
  // Calls join the back end's development relay (no media server runs in tests).
  VELMOR_MEDIA_URL: 'relay',
};

async function launch(env: Record<string, string>): Promise<{ child: ChildProcess; url: string }> {
  const child: ChildProcess = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts'], {
    cwd: backendDir,
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });

  let output = '';
  const url = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`The back end did not start within ${START_TIMEOUT_MS} ms:\n${output}`)), START_TIMEOUT_MS);
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      const ready = READY.exec(output);
      if (ready) {
        clearTimeout(timer);
        resolve(ready[1]);
      }
    };
    child.stdout?.on('data', onData);
    child.stderr?.on('data', (chunk: Buffer) => (output += chunk.toString()));
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`The back end exited (code ${code}) before it was ready:\n${output}`));
    });
  });
  return { child, url };
}

async function end(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
  await exited;
  clearTimeout(timer);
}

export async function startBackend(clientOrigin: string, settings: Record<string, string> = {}): Promise<TestBackend> {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'velmor-e2e-backend-'));
  const env: Record<string, string> = {
    PATH: process.env.PATH ?? '',
    HOME: process.env.HOME ?? dataDir,
    ...DEFAULTS,
    VELMOR_DATA_DIR: dataDir,
    VELMOR_CLIENT_ORIGINS: clientOrigin,
    ...settings,
  };
  const first = await launch(env);
  const url = first.url;
  let child = first.child;

  return {
    url,
    dataDir,
    async restart() {
      await end(child);
      ({ child } = await launch({ ...env, VELMOR_BACKEND_PORT: new URL(url).port }));
    },
    async stop() {
      await end(child);
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}
