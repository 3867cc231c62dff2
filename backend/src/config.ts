// Settings of the local back end, read once from the environment. Every knob the server has lives
// here with its default, so the rest of the code receives a plain, validated record.
import path from "node:path";
import { fileURLToPath } from "node:url";

export interface Config {
  /** Interface the HTTP server binds to. */
  host: string;
  /** Port to listen on; 0 picks any free port (the chosen one is printed at start). */
  port: number;
  /** Folder for the SQLite file, uploaded files (under uploads/) and signing keys. */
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
  /** Base URL of the web client, used to build the links sent by e-mail. */
  appUrl: string;
  /** Accounts, tokens and sign-in protection. */
  auth: AuthConfig;
  /** The realtime socket: resume buffers and protocol limits. */
  realtime: RealtimeConfig;
  /** Servers: how many a user may join within a window (null = no limit). */
  servers: { joinLimit: RateLimit; inviteTtlMs: number };
  messages: MessagesConfig;
  uploads: UploadsConfig;
  people: PeopleConfig;
  tasks: TasksConfig;
  push: PushConfig;
  expressions: ExpressionsConfig;
  bots: BotsConfig;
  media: MediaConfig;
}

export interface BotsConfig {
  /** How long a bot's development token works after it was made. */
  devTokenTtlMs: number;
  /** How many servers one development token may add its bot to. */
  devTokenMaxServers: number;
}

export interface MediaConfig {
  /**
   * WebSocket URL of the media server that carries calls; null: no calls (voiceConnect answers
   * VOICE_NO_SERVER); "relay" (development mode only): this back end's relay for test pages.
   */
  url: string | null;
  /** API key and secret that sign media tokens; null means "generated into the data folder like the JWT key". */
  apiKey: string | null;
  apiSecret: string | null;
  /** How long a voice state outlives its dropped socket (a reload rejoins within it). */
  disconnectGraceMs: number;
  /** How long a direct call rings before it ends with "ring_timeout". */
  ringTimeoutMs: number;
  /** How long a call's only participant stays before it ends with "solo_timeout". */
  soloTimeoutMs: number;
  /**
   * Media regions clients measure (development mode only, from VELMOR_VOICE_REGIONS as
   * "id:delayMs,id:delayMs"): loopback regions whose probe answers after the given delay.
   */
  regions: { id: string; name: string; delayMs: number }[];
}

export interface ExpressionsConfig {
  /** How many personal emoji an account may hold (0: none). */
  personalEmojiSlots: number;
  /** Base URLs of the GIF and sticker search providers the proxy routes forward to (null: off). */
  gifProviderUrl: string | null;
  stickerProviderUrl: string | null;
  /** Hosts (each may carry a port) whose addresses outside stickers of a message may use. */
  stickerMediaHosts: string[];
}

export interface PushConfig {
  /** The VAPID key pair (base64url); null: generated into the data folder on first start. */
  vapidPublicKey: string | null;
  vapidPrivateKey: string | null;
  /** The contact the push services see with each message ("mailto:…" or an https address). */
  vapidSubject: string;
  /**
   * Origins of the push services a subscription's endpoint may name. Loopback endpoints are
   * accepted besides these only in development mode (tests run a push service stand-in there).
   */
  serviceOrigins: string[];
}

/** The browsers' push services. */
export const DEFAULT_PUSH_SERVICE_ORIGINS = [
  "https://fcm.googleapis.com",
  "https://updates.push.services.mozilla.com",
  "https://web.push.apple.com",
  "https://wns2-par02p.notify.windows.com",
];

export interface TasksConfig {
  /** Largest shared-document update a client may send over the socket, in bytes. */
  docMaxUpdateBytes: number;
  /** An open shared document is stored this long after its last change. */
  docStoreDelayMs: number;
}

export interface PeopleConfig {
  /** Largest avatar image accepted, in bytes. */
  avatarMaxBytes: number;
  /** A user whose last socket closed counts as online this much longer (a reload is not a departure). */
  presenceOfflineGraceMs: number;
}

export interface UploadsConfig {
  /** Largest message attachment, in bytes. */
  maxBytes: number;
  /** Largest server icon or banner, in bytes. */
  imageMaxBytes: number;
  /**
   * Content types accepted for attachments, as the server recognises them from the bytes
   * ("image/png", "text/plain", ...); "image/*" stands for every image type.
   */
  allowedTypes: string[];
}

/** Attachment types accepted unless VELMOR_UPLOAD_TYPES says otherwise. */
export const DEFAULT_UPLOAD_TYPES = [
  "image/*",
  "video/*",
  "audio/*",
  "text/plain",
  "application/pdf",
  "application/rtf",
  "application/msword",
  "application/vnd.openxmlformats-officedocument.*",
  "application/vnd.oasis.opendocument.*",
  "application/vnd.ms-excel",
  "application/vnd.ms-powerpoint",
  "application/epub+zip",
  "application/x-mobipocket-ebook",
  "application/zip",
  "application/gzip",
  "application/x-bzip2",
  "application/x-xz",
  "application/x-tar",
  "application/x-7z-compressed",
  "application/x-rar-compressed",
  "application/vnd.rar",
];

export interface MessagesConfig {
  /** Longest message text, in Unicode code points. */
  maxLength: number;
  /** Hosts (lower case, "host" or "host:port") whose links become embeds; empty fetches nothing. */
  unfurlHosts: string[];
  /** Time and size limits of one unfurl fetch. */
  unfurlTimeoutMs: number;
  unfurlMaxBytes: number;
  /** Where the in-app game of this back end is served (an http(s) origin), or null: no game pages. */
  gamesUrl: string | null;
}

export interface RealtimeConfig {
  /** Numbered events kept per realtime session for resume (the newest ones). */
  bufferSize: number;
  /** Events older than this are dropped; a realtime session without a socket for this long ends. */
  bufferAgeMs: number;
  /** Realtime sessions kept per user; beyond it the oldest without a socket ends. */
  maxSessionsPerUser: number;
  /**
   * After authentication, live events wait this long for the client's resume, so that missed
   * events are replayed before newer ones. Only when the user has another session to resume.
   */
  resumeHoldMs: number;
  /** Interval of the server's "ping" to authenticated sockets; null = never. */
  pingIntervalMs: number | null;
  /** Largest message a client may send, in bytes. */
  maxPayloadBytes: number;
}

/** A request budget: at most `max` requests per `windowMs` for one key; null means no limit. */
export type RateLimit = { max: number; windowMs: number } | null;

export interface AuthConfig {
  /** HMAC key of access tokens; null means "generated into the data folder on first start". */
  jwtSecret: string | null;
  /** Key that encrypts stored authenticator secrets; null means "generated like the JWT key". */
  secretsKey: string | null;
  /** Key that signs file links; null means "generated like the JWT key". */
  fileSigningKey: string | null;
  /** How long a signed file link stays valid. */
  fileLinkTtlMs: number;
  accessTokenTtlMs: number;
  /** Idle lifetime of a refresh token: every rotation starts a new one. */
  refreshTokenTtlMs: number;
  /** A refresh token rotated less than this ago answers REFRESH_TOKEN_RACE instead of revoking. */
  refreshRaceWindowMs: number;
  emailTokenTtlMs: number;
  resetTokenTtlMs: number;
  restoreTokenTtlMs: number;
  /** Consecutive failed passwords or codes that lock an account, and for how long. */
  lockThreshold: number;
  lockDurationMs: number;
  deletionGraceDays: number;
  /** When on, new accounts sign in only after confirming their e-mail address. */
  requireEmailVerification: boolean;
  /** When on, accounts registered meanwhile see the onboarding page until they complete it. */
  onboardingGate: boolean;
  /** log2 of scrypt's N for new password hashes. */
  scryptCost: number;
  rateLimits: {
    login: RateLimit;
    register: RateLimit;
    passwordReset: RateLimit;
    verification: RateLimit;
  };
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

const LOOPBACK_HOSTS = ["127.0.0.1", "localhost", "[::1]"];

/** A comma list of host names (each may carry a port); "off" or empty means none. */
function readHostList(env: Env, name: string, fallback: string[]): string[] {
  const raw = readText(env, name);
  if (raw === undefined) return fallback;
  if (raw.trim().toLowerCase() === "off") return [];
  return raw
    .split(",")
    .map((host) => host.trim().toLowerCase())
    .filter((host) => host !== "");
}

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

function readInteger(env: Env, name: string, fallback: number, min: number, max: number): number {
  const raw = readText(env, name);
  if (raw === undefined) return fallback;
  if (!/^\d+$/.test(raw) || Number(raw) < min || Number(raw) > max) {
    throw new ConfigError(`${name} must be a whole number from ${min} to ${max}, got "${raw}"`);
  }
  return Number(raw);
}

const DURATION_UNITS: Record<string, number> = { ms: 1, s: 1000, m: 60_000, h: 3_600_000, d: 86_400_000 };
const DURATION_PATTERN = /^(\d+(?:\.\d+)?)\s*(ms|s|m|h|d)?$/;

/** "900" (seconds), "250ms", "10s", "15m", "12h", "30d" -> milliseconds. */
export function parseDuration(raw: string): number | null {
  const match = DURATION_PATTERN.exec(raw.trim().toLowerCase());
  if (!match) return null;
  return Math.round(Number(match[1]) * (DURATION_UNITS[match[2] ?? "s"] ?? 1000));
}

const SIZE_UNITS: Record<string, number> = { b: 1, kb: 1000, mb: 1_000_000, gb: 1_000_000_000, kib: 1024, mib: 1024 ** 2, gib: 1024 ** 3 };

/** "26214400" (bytes), "25MiB", "10MB", "512KiB" -> bytes. */
export function parseByteSize(raw: string): number | null {
  const match = /^(\d+(?:\.\d+)?)\s*([kmg]i?b|b)?$/.exec(raw.trim().toLowerCase());
  if (!match) return null;
  return Math.floor(Number(match[1]) * (SIZE_UNITS[match[2] ?? "b"] ?? 1));
}

function readByteSize(env: Env, name: string, fallback: string, min: number, max: number): number {
  const raw = readText(env, name) ?? fallback;
  const bytes = parseByteSize(raw);
  if (bytes === null || bytes < min || bytes > max) {
    throw new ConfigError(`${name} must be a size from ${min} to ${max} bytes, such as "25MiB" or "10485760", got "${raw}"`);
  }
  return bytes;
}

const CONTENT_TYPE_PATTERN = /^[a-z0-9][a-z0-9.+-]*\/([a-z0-9][a-z0-9.+-]*\.?)?\*?$/;

/** A comma list of content types; a trailing "*" matches any rest ("image/*"). */
function readContentTypes(env: Env, name: string, fallback: string[]): string[] {
  const raw = readText(env, name);
  if (raw === undefined) return [...fallback];
  const types = raw
    .split(",")
    .map((entry) => entry.trim().toLowerCase())
    .filter((entry) => entry !== "");
  const bad = types.find((type) => !CONTENT_TYPE_PATTERN.test(type) || type.endsWith("/"));
  if (bad !== undefined) throw new ConfigError(`${name} entries must be content types such as "image/png" or "image/*", got "${bad}"`);
  if (types.length === 0) throw new ConfigError(`${name} must list at least one content type`);
  return [...new Set(types)];
}

/** A duration, or null when the setting is "off". */
function readOptionalDuration(env: Env, name: string, fallback: string, minMs = 1): number | null {
  const raw = readText(env, name) ?? fallback;
  if (raw.toLowerCase() === "off") return null;
  return readDuration({ [name]: raw }, name, fallback, minMs);
}

function readDuration(env: Env, name: string, fallback: string, minMs = 1): number {
  const raw = readText(env, name) ?? fallback;
  const ms = parseDuration(raw);
  if (ms === null || ms < minMs) {
    throw new ConfigError(
      `${name} must be a duration such as "900", "250ms", "10s", "15m", "12h" or "30d", got "${raw}"`,
    );
  }
  return ms;
}

/** "10/1m" = ten requests a minute per client; "off" = no limit. */
function readRateLimit(env: Env, name: string, fallback: string): RateLimit {
  const raw = (readText(env, name) ?? fallback).toLowerCase();
  if (raw === "off") return null;
  const slash = raw.indexOf("/");
  const max = slash > 0 ? raw.slice(0, slash).trim() : "";
  const windowMs = slash > 0 ? parseDuration(raw.slice(slash + 1)) : null;
  if (!/^\d+$/.test(max) || Number(max) < 1 || windowMs === null || windowMs < 1) {
    throw new ConfigError(`${name} must be "<count>/<duration>" such as "10/1m", or "off", got "${raw}"`);
  }
  return { max: Number(max), windowMs };
}

/** Keys given in the environment must be long enough to be worth having. */
function readKey(env: Env, name: string): string | null {
  const raw = readText(env, name);
  if (raw === undefined) return null;
  if (raw.length < 32) {
    throw new ConfigError(`${name} must be at least 32 characters long (a random value), got ${raw.length}`);
  }
  return raw;
}

function readGamesUrl(env: Env): string | null {
  const raw = readText(env, "VELMOR_GAMES_URL");
  if (raw === undefined) return null;
  const url = readUrl("VELMOR_GAMES_URL", raw);
  if (url.protocol !== "http:" && url.protocol !== "https:") throw new ConfigError(`VELMOR_GAMES_URL must use http or https, got "${raw}"`);
  return url.origin;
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

  const clientOrigins = readOrigins(env, "VELMOR_CLIENT_ORIGINS", DEFAULT_CLIENT_ORIGINS);
  const appUrlRaw = readText(env, "VELMOR_APP_URL");
  let appUrl = clientOrigins.find((origin) => /^https?:/.test(origin)) ?? DEFAULT_CLIENT_ORIGINS[1]!;
  if (appUrlRaw !== undefined) {
    const url = readUrl("VELMOR_APP_URL", appUrlRaw);
    if (url.protocol !== "http:" && url.protocol !== "https:") {
      throw new ConfigError(`VELMOR_APP_URL must use http or https, got "${appUrlRaw}"`);
    }
    appUrl = appUrlRaw.replace(/\/+$/, "");
  }

  return {
    host: readText(env, "VELMOR_BACKEND_HOST") ?? "127.0.0.1",
    port: readPort(env, "VELMOR_BACKEND_PORT", 8787),
    dataDir: path.resolve(readText(env, "VELMOR_DATA_DIR") ?? path.join(BACKEND_ROOT, ".data")),
    // Development features (the mailbox, the account-state switch, the fault knobs) answer without
    // sign-in, so they are off unless a run asks for them.
    devMode: readBoolean(env, "VELMOR_DEV_MODE", false),
    clientOrigins,
    publicUrl,
    // Not trimmed: a password may legitimately start or end with spaces.
    demoPassword: env.VELMOR_DEMO_PASSWORD || "velmor-demo",
    logLevel,
    appUrl,
    auth: {
      jwtSecret: readKey(env, "VELMOR_JWT_SECRET"),
      secretsKey: readKey(env, "VELMOR_SECRETS_KEY"),
      fileSigningKey: readKey(env, "VELMOR_FILE_SIGNING_KEY"),
      fileLinkTtlMs: readDuration(env, "VELMOR_FILE_LINK_TTL", "1h", 1000),
      accessTokenTtlMs: readDuration(env, "VELMOR_ACCESS_TOKEN_TTL", "15m", 1000),
      refreshTokenTtlMs: readDuration(env, "VELMOR_REFRESH_TOKEN_TTL", "30d", 1000),
      refreshRaceWindowMs: readDuration(env, "VELMOR_REFRESH_RACE_WINDOW", "10s", 0),
      emailTokenTtlMs: readDuration(env, "VELMOR_EMAIL_TOKEN_TTL", "24h"),
      resetTokenTtlMs: readDuration(env, "VELMOR_RESET_TOKEN_TTL", "1h"),
      restoreTokenTtlMs: readDuration(env, "VELMOR_RESTORE_TOKEN_TTL", "15m"),
      lockThreshold: readInteger(env, "VELMOR_LOGIN_LOCK_THRESHOLD", 5, 1, 1000),
      lockDurationMs: readDuration(env, "VELMOR_LOGIN_LOCK_DURATION", "15m"),
      deletionGraceDays: readInteger(env, "VELMOR_DELETION_GRACE_DAYS", 14, 0, 365),
      requireEmailVerification: readBoolean(env, "VELMOR_REQUIRE_EMAIL_VERIFICATION", true),
      onboardingGate: readBoolean(env, "VELMOR_ONBOARDING_GATE", false),
      scryptCost: readInteger(env, "VELMOR_SCRYPT_COST", 15, 10, 20),
      rateLimits: {
        login: readRateLimit(env, "VELMOR_RATE_LIMIT_LOGIN", "10/1m"),
        register: readRateLimit(env, "VELMOR_RATE_LIMIT_REGISTER", "10/1h"),
        passwordReset: readRateLimit(env, "VELMOR_RATE_LIMIT_PASSWORD_RESET", "5/15m"),
        verification: readRateLimit(env, "VELMOR_RATE_LIMIT_VERIFICATION", "10/15m"),
      },
    },
    realtime: {
      bufferSize: readInteger(env, "VELMOR_REALTIME_BUFFER_SIZE", 1000, 1, 100_000),
      bufferAgeMs: readDuration(env, "VELMOR_REALTIME_BUFFER_AGE", "10m", 1000),
      maxSessionsPerUser: readInteger(env, "VELMOR_REALTIME_MAX_SESSIONS", 20, 1, 1000),
      resumeHoldMs: readDuration(env, "VELMOR_REALTIME_RESUME_HOLD", "1s", 0),
      pingIntervalMs: readOptionalDuration(env, "VELMOR_REALTIME_PING_INTERVAL", "60s", 1000),
      maxPayloadBytes: readInteger(env, "VELMOR_REALTIME_MAX_PAYLOAD", 1_000_000, 1024, 100_000_000),
    },
    servers: {
      joinLimit: readRateLimit(env, "VELMOR_SERVER_JOIN_LIMIT", "50/24h"),
      inviteTtlMs: readDuration(env, "VELMOR_INVITE_TTL", "7d", 60_000),
    },
    messages: {
      maxLength: readInteger(env, "VELMOR_MESSAGE_MAX_LENGTH", 2000, 1, 100_000),
      unfurlHosts: readHostList(env, "VELMOR_UNFURL_HOSTS", readBoolean(env, "VELMOR_DEV_MODE", false) ? LOOPBACK_HOSTS : []),
      unfurlTimeoutMs: readDuration(env, "VELMOR_UNFURL_TIMEOUT", "3s"),
      unfurlMaxBytes: readByteSize(env, "VELMOR_UNFURL_MAX_BYTES", "512KiB", 1024, 16 * 1024 ** 2),
      gamesUrl: readGamesUrl(env),
    },
    uploads: {
      maxBytes: readByteSize(env, "VELMOR_UPLOAD_MAX_BYTES", "25MiB", 1, 4 * 1024 ** 3),
      imageMaxBytes: readByteSize(env, "VELMOR_UPLOAD_IMAGE_MAX_BYTES", "10MiB", 1, 4 * 1024 ** 3),
      allowedTypes: readContentTypes(env, "VELMOR_UPLOAD_TYPES", DEFAULT_UPLOAD_TYPES),
    },
    people: {
      avatarMaxBytes: readInteger(env, "VELMOR_AVATAR_MAX_BYTES", 5 * 1024 * 1024, 1024, 100 * 1024 * 1024),
      presenceOfflineGraceMs: readDuration(env, "VELMOR_PRESENCE_OFFLINE_GRACE", "5s", 0),
    },
    tasks: {
      docMaxUpdateBytes: readByteSize(env, "VELMOR_TASK_DOC_MAX_UPDATE", "512KiB", 64, 64 * 1024 ** 2),
      docStoreDelayMs: readDuration(env, "VELMOR_TASK_DOC_STORE_DELAY", "2s", 0),
    },
    push: readPushConfig(env),
    bots: {
      devTokenTtlMs: readDuration(env, "VELMOR_BOT_DEV_TOKEN_TTL", "7d", 1000),
      devTokenMaxServers: readInteger(env, "VELMOR_BOT_DEV_TOKEN_MAX_SERVERS", 5, 1, 1000),
    },
    expressions: readExpressionsConfig(env),
    media: readMediaConfig(env),
  };
}

function readMediaConfig(env: Env): MediaConfig {
  const raw = readText(env, "VELMOR_MEDIA_URL");
  let url: string | null = null;
  if (raw === "relay") {
    // The development relay of this back end: it carries room events between test pages, no media.
    if (!readBoolean(env, "VELMOR_DEV_MODE", false)) throw new ConfigError('VELMOR_MEDIA_URL "relay" needs VELMOR_DEV_MODE');
    url = "relay";
  } else if (raw !== undefined) {
    const parsed = readUrl("VELMOR_MEDIA_URL", raw);
    if (!["ws:", "wss:", "http:", "https:"].includes(parsed.protocol)) {
      throw new ConfigError(`VELMOR_MEDIA_URL must use ws, wss, http or https, got "${raw}"`);
    }
    url = raw.replace(/\/+$/, "");
  }
  return {
    url,
    apiKey: readText(env, "VELMOR_MEDIA_API_KEY") ?? null,
    apiSecret: readKey(env, "VELMOR_MEDIA_API_SECRET"),
    disconnectGraceMs: readDuration(env, "VELMOR_VOICE_DISCONNECT_GRACE", "30s", 0),
    ringTimeoutMs: readDuration(env, "VELMOR_CALL_RING_TIMEOUT", "60s", 1000),
    soloTimeoutMs: readDuration(env, "VELMOR_CALL_SOLO_TIMEOUT", "5m", 1000),
    regions: readVoiceRegions(env),
  };
}

function readVoiceRegions(env: Env): MediaConfig["regions"] {
  const raw = readText(env, "VELMOR_VOICE_REGIONS");
  if (raw === undefined) return [];
  if (!readBoolean(env, "VELMOR_DEV_MODE", false)) throw new ConfigError("VELMOR_VOICE_REGIONS needs VELMOR_DEV_MODE");
  const regions = raw.split(",").map((entry) => {
    const match = /^([a-z0-9-]{1,32}):(\d{1,5})$/.exec(entry.trim());
    if (!match) throw new ConfigError(`VELMOR_VOICE_REGIONS entries are "id:delayMs", got "${entry}"`);
    return { id: match[1]!, name: match[1]!, delayMs: Number(match[2]) };
  });
  if (new Set(regions.map((region) => region.id)).size !== regions.length) throw new ConfigError("VELMOR_VOICE_REGIONS names a region twice");
  return regions;
}

function readExpressionsConfig(env: Env): ExpressionsConfig {
  const stickerProviderUrl = readProviderUrl(env, "VELMOR_STICKER_PROVIDER_URL");
  return {
    personalEmojiSlots: readInteger(env, "VELMOR_PERSONAL_EMOJI_SLOTS", 10, 0, 1000),
    gifProviderUrl: readProviderUrl(env, "VELMOR_GIF_PROVIDER_URL"),
    stickerProviderUrl,
    stickerMediaHosts: readHostList(env, "VELMOR_STICKER_MEDIA_HOSTS", stickerProviderUrl ? [new URL(stickerProviderUrl).host] : []),
  };
}

function readProviderUrl(env: Env, name: string): string | null {
  const raw = readText(env, name);
  if (raw === undefined) return null;
  const url = readUrl(name, raw);
  if (url.protocol !== "http:" && url.protocol !== "https:") throw new ConfigError(`${name} must use http or https, got "${raw}"`);
  return url.href.replace(/\/+$/, "");
}

function readPushConfig(env: Env): PushConfig {
  const vapidPublicKey = readText(env, "VELMOR_VAPID_PUBLIC_KEY") ?? null;
  const vapidPrivateKey = readText(env, "VELMOR_VAPID_PRIVATE_KEY") ?? null;
  if ((vapidPublicKey === null) !== (vapidPrivateKey === null)) {
    throw new ConfigError("VELMOR_VAPID_PUBLIC_KEY and VELMOR_VAPID_PRIVATE_KEY are set together or not at all");
  }
  const vapidSubject = readText(env, "VELMOR_VAPID_SUBJECT") ?? "mailto:notifications@velmor.invalid";
  if (!/^mailto:\S+@\S+$/.test(vapidSubject) && !/^https:\/\/\S+$/.test(vapidSubject)) {
    throw new ConfigError(`VELMOR_VAPID_SUBJECT must be a mailto: or https: address, got "${vapidSubject}"`);
  }
  const serviceOrigins = readOrigins(env, "VELMOR_PUSH_SERVICE_ORIGINS", DEFAULT_PUSH_SERVICE_ORIGINS);
  for (const origin of serviceOrigins) {
    if (!origin.startsWith("https://")) throw new ConfigError(`VELMOR_PUSH_SERVICE_ORIGINS entries must use https, got "${origin}"`);
  }
  return { vapidPublicKey, vapidPrivateKey, vapidSubject, serviceOrigins };
}
