// The probe URLs of the media regions: an empty answer after the region's set delay. In
// development mode also the latencies a user reported, so a test can see what arrived.
import type { FastifyInstance } from "fastify";
import type { AppContext } from "../context.js";
import { HttpError } from "../errors.js";
import { REGION_PROBE_PATH, regionFor, regionPingsOf } from "../realtime/voiceRegions.js";
import { queryOf, requiredText } from "./input.js";

export function voiceRegionRoutes(app: FastifyInstance, ctx: AppContext): void {
  if (ctx.config.media.regions.length === 0) return;
  app.get<{ Params: { id: string } }>(REGION_PROBE_PATH, async (request, reply) => {
    const region = ctx.config.media.regions.find((entry) => entry.id === request.params.id);
    if (!region) throw new HttpError(404, "UNKNOWN_REGION", "There is no such voice region.");
    if (region.delayMs > 0) await new Promise((resolve) => setTimeout(resolve, region.delayMs));
    reply.header("Cache-Control", "no-store").header("Access-Control-Allow-Origin", "*");
    return reply.code(204).send();
  });

  if (!ctx.config.devMode) return;
  app.get("/api/dev/voice-regions/pings", async (request, reply) => {
    reply.header("Cache-Control", "no-store");
    const userId = requiredText(queryOf(request), "userId", 64);
    return { success: true, pings: regionPingsOf(ctx, userId), region: regionFor(ctx, userId) };
  });
}
