// Every failed request answers JSON { error: <CODE>, message: <text> } with its HTTP status.
// Route code throws HttpError for expected refusals; anything else is a fault, logged in full and
// answered with a generic 500 so internals never reach the client. The framework's own refusals
// (a URL that does not decode, a body that does not parse, a bad preflight of a plugin) take the
// same shape: `frameworkErrorHandler` for those Fastify answers before routing, and a last check on
// every error answer for plugins that answer in plain text.
import type { FastifyError, FastifyInstance, FastifyReply, FastifyRequest } from "fastify";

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

/** Fastify's refusals made before a route is found (a URL that does not decode), in the contract's shape. */
export function frameworkErrorHandler(error: FastifyError, request: FastifyRequest, reply: FastifyReply): void {
  const status = typeof error.statusCode === "number" && error.statusCode >= 400 && error.statusCode < 500 ? error.statusCode : 400;
  const message = error.code === "FST_ERR_BAD_URL" ? "The request's address is not a valid URL." : error.message;
  request.log.info({ code: error.code }, "request refused before routing");
  void reply.status(status).send({ error: codeForStatus(status), message } satisfies ErrorBody);
}

const isErrorBody = (text: string): boolean => {
  try {
    const body = JSON.parse(text) as Partial<ErrorBody> | null;
    return typeof body?.error === "string" && typeof body.message === "string";
  } catch {
    return false;
  }
};

export function installErrorHandlers(app: FastifyInstance): void {
  // Plugins that answer a refusal themselves (a preflight without its headers) answer plain text.
  app.addHook("onSend", async (_request, reply, payload) => {
    if (reply.statusCode < 400 || typeof payload !== "string" || isErrorBody(payload)) return payload;
    reply.header("Content-Type", "application/json; charset=utf-8");
    return JSON.stringify({ error: codeForStatus(reply.statusCode), message: payload || `Request failed (${reply.statusCode}).` } satisfies ErrorBody);
  });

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
