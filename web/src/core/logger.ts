// Namespaced loggers of the web client. Shipped builds print errors only, and
// whatever reaches the console is scrubbed first: sensitive fields of objects
// are replaced, and tokens are cut out of texts (bearer tokens, "jwt="
// parameters, anything shaped like a JSON Web Token, and the values the
// session registers as secrets, such as the refresh token).

export type LogLevel = 'log' | 'info' | 'warn' | 'debug' | 'error';

/** A field is redacted when its lower-cased name contains one of these. */
export const SENSITIVE_KEY_WORDS = [
  'password',
  'token',
  'jwt',
  'secret',
  'key',
  'authorization',
  'cookie',
  'session',
  'credit',
  'ssn',
  'pin',
  'cvv',
  'otp',
] as const;

const REDACTED = '[REDACTED]';
const MAX_DEPTH = 10;
/** Secret values shorter than this are not searched for in texts (too likely to hit ordinary words). */
const MIN_SECRET_LENGTH = 8;

const TOKEN = String.raw`[A-Za-z0-9\-._~+/]+=*`;
const BEARER = new RegExp(String.raw`Bearer\s+${TOKEN}`, 'gi');
const JWT_PARAM = new RegExp(String.raw`jwt=${TOKEN}`, 'gi');
/** Three base64url parts, the first beginning with the encoding of '{"'. */
const JWT_SHAPED = /eyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*/g;

const secrets = new Map<string, string>();

/**
 * Registers (or, with null, forgets) a secret value under a name; texts that
 * contain it are logged with the value cut out.
 */
export function setLoggedSecret(name: string, value: string | null | undefined): void {
  if (value && value.length >= MIN_SECRET_LENGTH) secrets.set(name, value);
  else secrets.delete(name);
}

/** A text with every token it carries replaced. */
export function scrubText(text: string): string {
  let out = text
    .replace(BEARER, `Bearer ${REDACTED}`)
    .replace(JWT_PARAM, `jwt=${REDACTED}`)
    .replace(JWT_SHAPED, REDACTED);
  for (const secret of secrets.values()) {
    if (out.includes(secret)) out = out.split(secret).join(REDACTED);
  }
  return out;
}

function isSensitiveKey(key: string): boolean {
  const lower = key.toLowerCase();
  return SENSITIVE_KEY_WORDS.some((word) => lower.includes(word));
}

/** A copy of a value that is safe to print (see the module comment). */
export function sanitize(value: unknown, depth = 0, seen: WeakSet<object> = new WeakSet()): unknown {
  if (depth > MAX_DEPTH) return '[Max depth exceeded]';
  if (typeof value === 'string') return scrubText(value);
  if (typeof value !== 'object' || value === null) return value;
  if (seen.has(value)) return '[Circular Reference]';
  seen.add(value);
  if (value instanceof Error) {
    return { name: value.name, message: scrubText(String(value.message)), stack: '[Stack trace hidden in production]' };
  }
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? String(value) : value.toISOString();
  if (value instanceof RegExp) return String(value);
  const copy: Record<string, unknown> | unknown[] = Array.isArray(value) ? [] : {};
  for (const key of Object.keys(value)) {
    let field: unknown;
    try {
      field = (value as Record<string, unknown>)[key];
    } catch {
      field = '[Unreadable]';
    }
    (copy as Record<string, unknown>)[key] = isSensitiveKey(key) ? REDACTED : sanitize(field, depth + 1, seen);
  }
  return copy;
}

function scrubArgument(value: unknown): unknown {
  try {
    return sanitize(value);
  } catch {
    return '[Unprintable]';
  }
}

export interface Logger {
  readonly namespace: string;
  enabled: boolean;
  verbose: boolean;
  log(...args: unknown[]): void;
  info(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  debug(...args: unknown[]): void;
  error(...args: unknown[]): void;
  time(...args: unknown[]): void;
  timeEnd(...args: unknown[]): void;
  group(...args: unknown[]): void;
  groupEnd(...args: unknown[]): void;
  table(...args: unknown[]): void;
}

/** A new logger for a module. Only errors print unless `enabled` (and, for debug, `verbose`) is switched on. */
export function logger(namespace: string): Logger {
  const nothing = () => {};
  const instance: Logger = {
    namespace,
    enabled: false,
    verbose: false,
    log: (...args) => write('log', args),
    info: (...args) => write('info', args),
    warn: (...args) => write('warn', args),
    debug: (...args) => write('debug', args),
    error: (...args) => write('error', args),
    time: nothing,
    timeEnd: nothing,
    group: nothing,
    groupEnd: nothing,
    table: nothing,
  };

  function write(level: LogLevel, args: unknown[]): void {
    if (level !== 'error' && !instance.enabled) return;
    if (level === 'debug' && !instance.verbose) return;
    try {
      const line = [`[${new Date().toISOString()}] [${namespace}]`, ...args.map(scrubArgument)];
      console[level](...line);
    } catch {
      // Logging never throws.
    }
  }

  return instance;
}
