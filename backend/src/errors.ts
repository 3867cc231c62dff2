// Every failed request answers JSON { error: <CODE>, message: <text> } with its HTTP status.
// Route code throws HttpError for expected refusals; anything else is a fault, logged in full and
// answered with a generic 500 so internals never reach the client.
import type { FastifyError, FastifyInstance } from "fastify";

export class HttpError extends Error {
  override name = "HttpError";

  constructor(
    readonly statusCode: number,
    readonly code: string,
    message: string,
    /** Extra response headers, e.g. Retry-After on a 429. */
    readonly headers: Record<string, string> = {},
    /** Extra body fields the client reads beside the code (a restore token, a list, ...). */
    readonly details: Record<string, unknown> = {},
  ) {
    super(message);
  }
}

export interface ErrorBody {
  error: string;
  message: string;
}

const CODES_BY_STATUS: Record<number, string> = {
  400: "BAD_REQUEST",
  401: "UNAUTHORIZED",
  403: "FORBIDDEN",
  404: "NOT_FOUND",
  405: "METHOD_NOT_ALLOWED",
  409: "CONFLICT",
  413: "PAYLOAD_TOO_LARGE",
  415: "UNSUPPORTED_MEDIA_TYPE",
  429: "RATE_LIMITED",
};

function codeForStatus(status: number): string {
  return CODES_BY_STATUS[status] ?? (status >= 500 ? "INTERNAL_ERROR" : "BAD_REQUEST");
}

export function installErrorHandlers(app: FastifyInstance): void {
  app.setErrorHandler<FastifyError | HttpError>((error, request, reply) => {
    if (error instanceof HttpError) {
      reply.headers(error.headers);
      return reply
        .status(error.statusCode)
        .send({ ...error.details, error: error.code, message: error.message } satisfies ErrorBody);
    }
    const status =
      typeof error.statusCode === "number" && error.statusCode >= 400 && error.statusCode < 600
        ? error.statusCode
        : 500;
    if (status >= 500) {
      request.log.error({ err: error }, "request failed");
      return reply
        .status(status)
        .send({ error: codeForStatus(status), message: "Internal server error" } satisfies ErrorBody);
    }
    // Fastify's own 4xx (bad JSON, schema validation, body too large) carry a useful message.
    const code = error.validation ? "VALIDATION_ERROR" : codeForStatus(status);
    return reply.status(status).send({ error: code, message: error.message } satisfies ErrorBody);
  });

  app.setNotFoundHandler((request, reply) =>
    reply.status(404).send({
      error: "NOT_FOUND",
      message: `Route ${request.method} ${request.url.split("?")[0]} not found`,
    } satisfies ErrorBody),
  );
}
