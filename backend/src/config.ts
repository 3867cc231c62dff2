// Settings of the local back end, read once from the environment. Every knob the server has lives
// here with its default, so the rest of the code receives a plain, validated record.
import path from "node:path";
import { fileURLToPath } from "node:url";

export interface Config {
  /** Interface the HTTP server binds to. */
  host: string;
  /** Port to listen on; 0 picks any free port (the chosen one is printed at start). */
  port: number;
  /** Folder for the SQLite file and, later, uploads and signing keys. */
  dataDir: string;
  /** Development-only features (dev mailbox, fault knobs) exist only when this is on. */
  devMode: boolean;
  /** Exact origins allowed to call the API and open the realtime socket from a browser. */
  clientOrigins: string[];
  /** Base URL advertised by the status probe; null means "the address we listen on". */
  publicUrl: string | null;
  /** Password given to the seeded demo account. */
  demoPassword: string;
  /** pino level: fatal, error, warn, info, debug, trace or silent. */
  logLevel: string;
}

export class ConfigError extends Error {
  override name = "ConfigError";
}

/** The back end's own folder (one level above src/ or dist/). */
export const BACKEND_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

export const DEFAULT_CLIENT_ORIGINS = [
  "velmor-app://localhost",
  "http://127.0.0.1:4500",
  "http://localhost:4500",
];

const LOG_LEVELS = new Set(["fatal", "error", "warn", "info", "debug", "trace", "silent"]);

type Env = Record<string, string | undefined>;

function readText(env: Env, name: string): string | undefined {
  const value = env[name]?.trim();
  return value === undefined || value === "" ? undefined : value;
}

function readPort(env: Env, name: string, fallback: number): number {
  const raw = readText(env, name);
  if (raw === undefined) return fallback;
  if (!/^\d+$/.test(raw) || Number(raw) > 65535) {
    throw new ConfigError(`${name} must be a port number from 0 to 65535, got "${raw}"`);
  }
  return Number(raw);
}

function readBoolean(env: Env, name: string, fallback: boolean): boolean {
  const raw = readText(env, name);
  if (raw === undefined) return fallback;
  const lowered = raw.toLowerCase();
  if (["1", "true", "yes", "on"].includes(lowered)) return true;
  if (["0", "false", "no", "off"].includes(lowered)) return false;
  throw new ConfigError(`${name} must be one of 1/0, true/false, yes/no, on/off, got "${raw}"`);
}

function readUrl(name: string, raw: string): URL {
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    throw new ConfigError(`${name} must be an absolute URL, got "${raw}"`);
  }
  return url;
}

/** An origin as browsers send it: scheme://host[:port], nothing after. */
function readOrigins(env: Env, name: string, fallback: string[]): string[] {
  const raw = readText(env, name);
  if (raw === undefined) return [...fallback];
  const origins = raw
    .split(",")
    .map((entry) => entry.trim())
    .filter((entry) => entry !== "");
  for (const origin of origins) {
    const url = readUrl(name, origin);
    // Browsers send scheme://host[:port] with nothing after it; anything else would never match.
    const bare = `${url.protocol}//${url.host}`;
    if (url.host === "" || bare !== origin) {
      throw new ConfigError(
        `${name} entries must be bare origins such as "${bare}", got "${origin}"`,
      );
    }
  }
  if (origins.length === 0) throw new ConfigError(`${name} must list at least one origin`);
  return [...new Set(origins)];
}

export function loadConfig(env: Env = process.env): Config {
  // Production-like runs (NODE_ENV=production) keep development features off unless asked for.
  const productionLike = readText(env, "NODE_ENV") === "production";

  const publicUrlRaw = readText(env, "VELMOR_PUBLIC_URL");
  let publicUrl: string | null = null;
  if (publicUrlRaw !== undefined) {
    const url = readUrl("VELMOR_PUBLIC_URL", publicUrlRaw);
    if (url.protocol !== "http:" && url.protocol !== "https:") {
      throw new ConfigError(`VELMOR_PUBLIC_URL must use http or https, got "${publicUrlRaw}"`);
    }
    publicUrl = publicUrlRaw.replace(/\/+$/, "");
  }

  const logLevel = (readText(env, "VELMOR_LOG_LEVEL") ?? "info").toLowerCase();
  if (!LOG_LEVELS.has(logLevel)) {
    throw new ConfigError(
      `VELMOR_LOG_LEVEL must be one of ${[...LOG_LEVELS].join(", ")}, got "${logLevel}"`,
    );
  }

  return {
    host: readText(env, "VELMOR_BACKEND_HOST") ?? "127.0.0.1",
    port: readPort(env, "VELMOR_BACKEND_PORT", 8787),
    dataDir: path.resolve(readText(env, "VELMOR_DATA_DIR") ?? path.join(BACKEND_ROOT, ".data")),
    devMode: readBoolean(env, "VELMOR_DEV_MODE", !productionLike),
    clientOrigins: readOrigins(env, "VELMOR_CLIENT_ORIGINS", DEFAULT_CLIENT_ORIGINS),
    publicUrl,
    // Not trimmed: a password may legitimately start or end with spaces.
    demoPassword: env.VELMOR_DEMO_PASSWORD || "velmor-demo",
    logLevel,
  };
}
