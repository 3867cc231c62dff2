// Web push family: the application-server key (no sign-in), registering this browser's push
// subscription for the caller, listing and deleting the caller's own subscriptions. An endpoint is
// accepted only on the push services of the settings (and loopback in development mode), so a
// subscription can never make this server post to an address of someone's choosing.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import {
  deleteOwnPushSubscription,
  pushSubscriptionRecord,
  savePushSubscription,
  userPushSubscriptions,
} from "../domain/pushSubscriptions.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, requiredText } from "./input.js";

const ENDPOINT_MAX = 2048;
const KEY_MAX = 256;
const AGENT_MAX = 512;
const BASE64URL = /^[A-Za-z0-9_-]+={0,2}$/;

function key(fields: Record<string, unknown>, name: string, bytes: number): string {
  const value = requiredText(fields, name, KEY_MAX).trim();
  if (!BASE64URL.test(value) || Buffer.from(value, "base64url").length !== bytes) {
    throw badRequest(`"${name}" must be the subscription's key in base64url.`);
  }
  return value;
}

export function pushRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const service = () => {
    if (!ctx.webPush) throw new HttpError(503, "PUSH_UNAVAILABLE", "Web push is not available.");
    return ctx.webPush;
  };

  app.get("/api/push/vapid-public-key", async () => ({ success: true, publicKey: service().publicKey }));

  app.post("/api/push/subscribe", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const fields = bodyOf(request);
    const endpoint = requiredText(fields, "endpoint", ENDPOINT_MAX).trim();
    if (!service().allowsEndpoint(endpoint)) throw badRequest("This push service is not accepted.", "PUSH_ENDPOINT_REFUSED");
    const row = savePushSubscription(
      db,
      userId,
      {
        endpoint,
        p256dhKey: key(fields, "p256dhKey", 65),
        authKey: key(fields, "authKey", 16),
        userAgent: optionalText(fields, "userAgent", AGENT_MAX) ?? "",
      },
      Date.now(),
    );
    return { success: true, subscriptionId: row.id };
  });

  app.get("/api/push/subscriptions", { preHandler: requireAuth(ctx) }, async (request) => ({
    success: true,
    subscriptions: userPushSubscriptions(db, authOf(request).userId).map(pushSubscriptionRecord),
  }));

  app.delete<{ Params: { subscriptionId: string } }>("/api/push/subscribe/:subscriptionId", { preHandler: requireAuth(ctx) }, async (request) => {
    if (!deleteOwnPushSubscription(db, authOf(request).userId, request.params.subscriptionId)) {
      throw new HttpError(404, "SUBSCRIPTION_NOT_FOUND", "Subscription not found.");
    }
    return { success: true };
  });
}
