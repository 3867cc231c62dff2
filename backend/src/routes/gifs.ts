// GIF and sticker search: the client's Tenor and GIPHY paths, forwarded to the providers set in
// VELMOR_GIF_PROVIDER_URL and VELMOR_STICKER_PROVIDER_URL (no key is built in). Answers keep only
// the fields the client reads, in Tenor's form, and only http(s) media addresses; a provider
// that is not set answers 404; one that is slow or broken 502, never with its own text.
import type { FastifyInstance, FastifyRequest } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, queryOf } from "./input.js";
import { optionalInteger } from "./server-input.js";

const PROVIDER_TIMEOUT_MS = 5000;
const PROVIDER_MAX_BYTES = 2 * 1024 * 1024;
const RENDITIONS = ["gif", "mp4", "tinygif", "nanogif"] as const;

const isWebAddress = (value: unknown): value is string => typeof value === "string" && /^https?:\/\/\S+$/i.test(value) && value.length <= 2048;
const text = (value: unknown, max = 300) => (typeof value === "string" ? value.slice(0, max) : "");

function resultOf(value: unknown) {
  if (typeof value !== "object" || value === null) return null;
  const record = value as Record<string, unknown>;
  const formats = (typeof record.media_formats === "object" && record.media_formats !== null ? record.media_formats : {}) as Record<string, unknown>;
  const media: Record<string, { url: string }> = {};
  for (const rendition of RENDITIONS) {
    const url = (formats[rendition] as { url?: unknown } | undefined)?.url;
    if (isWebAddress(url)) media[rendition] = { url };
  }
  const id = typeof record.id === "string" || typeof record.id === "number" ? String(record.id) : "";
  if (!id || Object.keys(media).length === 0) return null;
  return {
    id,
    title: text(record.title),
    content_description: text(record.content_description),
    url: isWebAddress(record.url) ? record.url : "",
    media_formats: media,
  };
}

export function gifsRoutes(app: FastifyInstance, ctx: AppContext): void {
  const auth = requireAuth(ctx);
  const settings = ctx.config.expressions;

  async function ask(base: string | null, path: string, params: Record<string, string | number | undefined>): Promise<Record<string, unknown>> {
    if (!base) throw new HttpError(404, "PROVIDER_OFF", "This search is not available here.");
    const url = new URL(`${base}${path}`);
    for (const [key, value] of Object.entries(params)) if (value !== undefined && value !== "") url.searchParams.set(key, String(value));
    const failed = () => new HttpError(502, "PROVIDER_FAILED", "The search service did not answer.");
    let response: Response;
    try {
      response = await fetch(url, { signal: AbortSignal.timeout(PROVIDER_TIMEOUT_MS), redirect: "error" });
    } catch {
      throw failed();
    }
    if (!response.ok) throw failed();
    const declared = Number(response.headers.get("content-length"));
    if (Number.isFinite(declared) && declared > PROVIDER_MAX_BYTES) throw failed();
    const body = await response.arrayBuffer().catch(() => null);
    if (!body || body.byteLength > PROVIDER_MAX_BYTES) throw failed();
    try {
      const parsed: unknown = JSON.parse(new TextDecoder().decode(body));
      return typeof parsed === "object" && parsed !== null ? (parsed as Record<string, unknown>) : {};
    } catch {
      throw failed();
    }
  }

  const results = (answer: Record<string, unknown>) =>
    (Array.isArray(answer.results) ? answer.results : []).map(resultOf).filter((result) => result !== null);
  const limitOf = (request: FastifyRequest, fallback: number) => optionalInteger(queryOf(request), "limit", 1, 50) ?? fallback;
  const termOf = (request: FastifyRequest) => {
    const q = (optionalText(queryOf(request), "q", 100) ?? "").trim();
    if (!q) throw badRequest('Give the search text in "q".');
    return q;
  };

  app.get("/api/tenor/search", { preHandler: auth }, async (request) => {
    const pos = optionalText(queryOf(request), "pos", 100);
    const answer = await ask(settings.gifProviderUrl, "/search", { q: termOf(request), limit: limitOf(request, 20), pos });
    return { results: results(answer), next: text(answer.next, 100) };
  });

  app.get("/api/tenor/featured", { preHandler: auth }, async (request) => {
    const answer = await ask(settings.gifProviderUrl, "/featured", { limit: limitOf(request, 30) });
    return { results: results(answer), next: text(answer.next, 100) };
  });

  app.get("/api/tenor/trending", { preHandler: auth }, async () => {
    const answer = await ask(settings.gifProviderUrl, "/trending_terms", {});
    const terms = Array.isArray(answer.results) ? answer.results.filter((term): term is string => typeof term === "string") : [];
    return { results: terms.slice(0, 50).map((term) => term.slice(0, 100)) };
  });

  app.post("/api/tenor/share", { preHandler: auth }, async (request) => {
    authOf(request);
    const body = bodyOf(request);
    const id = optionalText(body, "id", 100);
    if (!id) throw badRequest('Give the GIF\'s "id".');
    await ask(settings.gifProviderUrl, "/registershare", { id, q: optionalText(body, "q", 100) ?? "" });
    return { success: true };
  });

  app.get("/api/stickers/giphy/trending", { preHandler: auth }, async (request) => {
    const answer = await ask(settings.stickerProviderUrl, "/trending", { limit: limitOf(request, 30) });
    return { results: results(answer) };
  });

  app.get("/api/stickers/giphy/search", { preHandler: auth }, async (request) => {
    const answer = await ask(settings.stickerProviderUrl, "/search", { q: termOf(request), limit: limitOf(request, 30) });
    return { results: results(answer) };
  });
}
