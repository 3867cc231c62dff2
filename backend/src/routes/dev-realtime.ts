// Development-only fault knobs of the realtime server, for tests of reconnection, resume and the
// client's watchdogs; registered only when development mode is on (404 otherwise). See
// docs/realtime.md for the shapes.
import type { FastifyInstance } from "fastify";
import type { AppContext } from "../context.js";
import { FAULT_KINDS, type Fault } from "../realtime/faults.js";
import { badRequest, bodyOf, optionalText, requiredText, type Fields } from "./input.js";

const MAX_DELAY_MS = 10 * 60_000;

function duration(fields: Fields, name: string): number {
  const value = fields[name] ?? 0;
  if (typeof value !== "number" || !Number.isInteger(value) || value < 0 || value > MAX_DELAY_MS) {
    throw badRequest(`"${name}" must be a whole number of milliseconds from 0 to ${MAX_DELAY_MS}.`);
  }
  return value;
}

function readFault(value: unknown, name: string): Fault {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw badRequest(`"${name}" must be an object { mode, delayMs }.`);
  }
  const fields = value as Fields;
  const mode = fields.mode;
  if (mode !== "normal" && mode !== "delay" && mode !== "withhold") {
    throw badRequest(`"${name}.mode" must be "normal", "delay" or "withhold".`);
  }
  return { mode, delayMs: mode === "delay" ? duration(fields, "delayMs") : 0 };
}

export function devRealtimeRoutes(app: FastifyInstance, ctx: AppContext): void {
  if (!ctx.config.devMode) return;
  const hub = () => {
    if (!ctx.realtime) throw new Error("the realtime server is not attached");
    return ctx.realtime;
  };
  app.addHook("onSend", async (_request, reply) => {
    reply.header("Cache-Control", "no-store");
  });

  app.get("/api/dev/realtime", async () => ({
    success: true,
    connections: hub().describe(),
    faults: hub().faults.describe(),
  }));

  app.post("/api/dev/realtime/faults", async (request) => {
    const fields = bodyOf(request);
    const userId = optionalText(fields, "userId", 64);
    const faults = FAULT_KINDS.filter((kind) => fields[kind] !== undefined).map(
      (kind) => [kind, readFault(fields[kind], kind)] as const,
    );
    if (faults.length === 0) throw badRequest(`Give at least one of ${FAULT_KINDS.map((k) => `"${k}"`).join(", ")}.`);
    for (const [kind, fault] of faults) hub().faults.set(kind, fault, userId);
    return { success: true, faults: hub().faults.describe() };
  });

  app.delete("/api/dev/realtime/faults", async () => {
    hub().faults.reset();
    return { success: true };
  });

  app.post("/api/dev/realtime/drop", async (request) => {
    const fields = bodyOf(request);
    const userId = requiredText(fields, "userId", 64);
    const dropped = hub().dropUser(userId, duration(fields, "refuseForMs"));
    return { success: true, dropped };
  });

  app.post("/api/dev/realtime/restart", async (request) => {
    const closed = hub().restart(duration(bodyOf(request), "downForMs"));
    return { success: true, closed };
  });

  app.post("/api/dev/realtime/publish", async (request) => {
    const fields = bodyOf(request);
    const userIds = fields.userIds;
    if (!Array.isArray(userIds) || userIds.length === 0 || userIds.length > 200 || userIds.some((id) => typeof id !== "string")) {
      throw badRequest('"userIds" must be a list of 1 to 200 user ids.');
    }
    const event = requiredText(fields, "event", 100);
    const payload = fields.payload ?? {};
    if (typeof payload !== "object" || payload === null || Array.isArray(payload)) {
      throw badRequest('"payload" must be a JSON object.');
    }
    hub().publish(userIds as string[], event, payload as Record<string, unknown>);
    return { success: true };
  });
}
