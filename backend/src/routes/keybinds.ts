// Keybinds family: the signed-in user's keybind overrides, replaced whole by each upload. The
// stored table comes back in the session bundle (`user_keybinds`), so every device of the account
// starts with the same keys.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { readOverrides, saveKeybinds } from "../domain/keybinds.js";
import { bodyOf } from "./input.js";

export function keybindsRoutes(app: FastifyInstance, ctx: AppContext): void {
  app.put("/api/keybinds", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const overrides = readOverrides(bodyOf(request).overrides);
    saveKeybinds(ctx.db, userId, overrides, Date.now());
    return { success: true, overrides };
  });
}
