// Structured JSON logging through Fastify's pino logger. Secrets never reach the log: sensitive
// headers and body fields are censored, and query parameters that can carry a token are masked
// in logged URLs.
import type { FastifyRequest } from "fastify";
import type { FastifyServerOptions } from "fastify";

const CENSOR = "[redacted]";

/** Field names whose values are secrets wherever they appear in a logged object. */
export const SECRET_FIELDS = [
  "password",
  "currentPassword",
  "newPassword",
  "token",
  "accessToken",
  "refreshToken",
  "restoreToken",
  "captchaToken",
  "jwt",
  "secret",
  "totpCode",
  "recoveryCodes",
  "botApiKey",
  "apiKey",
];

const SECRET_QUERY_KEYS = new Set([...SECRET_FIELDS, "access_token", "code"].map((k) => k.toLowerCase()));

/** The URL with every secret-looking query value replaced. */
export function redactUrl(url: string): string {
  const queryStart = url.indexOf("?");
  if (queryStart < 0) return url;
  const params = new URLSearchParams(url.slice(queryStart + 1));
  let changed = false;
  for (const key of new Set(params.keys())) {
    if (SECRET_QUERY_KEYS.has(key.toLowerCase())) {
      params.set(key, CENSOR);
      changed = true;
    }
  }
  return changed ? `${url.slice(0, queryStart)}?${params.toString()}` : url;
}

export function loggerOptions(
  level: string,
  stream?: NodeJS.WritableStream,
): NonNullable<FastifyServerOptions["logger"]> {
  return {
    level,
    ...(stream ? { stream } : {}),
    redact: {
      paths: [
        "req.headers.authorization",
        "req.headers.cookie",
        'res.headers["set-cookie"]',
        ...SECRET_FIELDS,
        ...SECRET_FIELDS.map((field) => `*.${field}`),
      ],
      censor: CENSOR,
    },
    serializers: {
      req(request: FastifyRequest) {
        return {
          method: request.method,
          url: redactUrl(request.url),
          remoteAddress: request.ip,
        };
      },
    },
  };
}
