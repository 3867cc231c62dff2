// Development-only hooks of the media relay (see realtime/mediaRelay.ts): drop a participant with a
// disconnect reason, or make its control channel reconnect. 404 unless development mode is on and
// the relay serves calls.
import type { FastifyInstance } from "fastify";
import type { AppContext } from "../context.js";
import { HttpError } from "../errors.js";
import { mediaRelayOf } from "../realtime/mediaRelay.js";
import { badRequest, bodyOf, requiredText } from "./input.js";

export function devMediaRoutes(app: FastifyInstance, ctx: AppContext): void {
  if (!ctx.config.devMode) return;
  const relay = () => {
    const found = mediaRelayOf(ctx);
    if (!found) throw new HttpError(404, "NO_RELAY", "The media relay is off (VELMOR_MEDIA_URL=relay turns it on).");
    return found;
  };

  app.post("/api/dev/media-relay/drop", async (request) => {
    const body = bodyOf(request);
    const userId = requiredText(body, "userId", 64);
    const reason = body.reason ?? 1;
    if (typeof reason !== "number" || !Number.isInteger(reason) || reason < 0 || reason > 20) throw badRequest('"reason" must be a disconnect reason from 0 to 20.');
    return { success: true, dropped: relay().drop(userId, reason) };
  });

  app.post("/api/dev/media-relay/signal-reconnect", async (request) => {
    const userId = requiredText(bodyOf(request), "userId", 64);
    return { success: true, signalled: relay().signalReconnect(userId) };
  });
}
