// Health probe used by the client to pick the fastest healthy back end. No authentication and no
// cookies; it answers 200 even when degraded, because the client ignores non-OK answers and must
// see "degraded" to rank this mirror last.
import type { FastifyInstance } from "fastify";
import type { AppContext } from "../context.js";
import { databaseIsHealthy } from "../db/database.js";

export interface StatusAnswer {
  status: "ok" | "degraded";
  checks: { database: "ok" | "degraded" };
  backendUrl: string;
  alternateBackendUrls: string[];
}

export function statusRoutes(app: FastifyInstance, ctx: AppContext): void {
  app.get("/api/status", async (_request, reply): Promise<StatusAnswer> => {
    const database = databaseIsHealthy(ctx.db) ? "ok" : "degraded";
    reply.header("Cache-Control", "no-store");
    return {
      status: database === "ok" ? "ok" : "degraded",
      checks: { database },
      backendUrl: ctx.publicUrl(),
      alternateBackendUrls: [],
    };
  });
}
