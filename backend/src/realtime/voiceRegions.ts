// Media regions: the back end names its regions after authentication ("VOICE_REGIONS"), keeps
// each user's measured latencies ("voiceRegionPings"), and places the user's next call in the
// fastest region. The development back end offers loopback regions whose probe answers after a
// set delay, so tests can tell them apart.
import type { Socket } from "socket.io";
import type { AppContext } from "../context.js";
import type { Connection } from "./hub.js";

export interface Region {
  id: string;
  name: string;
}

/** The region of every answer when no measured region is known. */
export const LOCAL_REGION: Region = { id: "local", name: "Local" };

export const REGION_PROBE_PATH = "/api/voice/regions/:id/ping";
const MAX_PING_MS = 60_000;

const pingsOf = new WeakMap<AppContext, Map<string, Record<string, number>>>();

function userPings(ctx: AppContext): Map<string, Record<string, number>> {
  let map = pingsOf.get(ctx);
  if (!map) pingsOf.set(ctx, (map = new Map()));
  return map;
}

export function configuredRegions(ctx: AppContext) {
  return ctx.config.media.regions;
}

function baseUrl(ctx: AppContext, socket: Socket): string {
  const host = socket.handshake.headers.host ?? `${ctx.config.host}:${ctx.config.port}`;
  return `http://${host}`;
}

/** Sends the region list to a freshly authenticated socket (nothing with fewer than two regions). */
export function sendVoiceRegions(ctx: AppContext, conn: Connection, socket: Socket): void {
  const regions = configuredRegions(ctx);
  if (regions.length < 2) return;
  const base = baseUrl(ctx, socket);
  ctx.realtime?.sendDirect(conn, "VOICE_REGIONS", {
    regions: regions.map((region) => ({ id: region.id, name: region.name, pingUrl: `${base}${REGION_PROBE_PATH.replace(":id", encodeURIComponent(region.id))}` })),
  });
}

/** Keeps a user's reported latencies: known regions with a whole number of milliseconds only. */
export function recordRegionPings(ctx: AppContext, userId: string, payload: unknown): Record<string, number> {
  const pings = typeof payload === "object" && payload !== null ? (payload as { pings?: unknown }).pings : undefined;
  if (typeof pings !== "object" || pings === null || Array.isArray(pings)) return {};
  const known = new Set(configuredRegions(ctx).map((region) => region.id));
  const kept: Record<string, number> = {};
  for (const [id, value] of Object.entries(pings as Record<string, unknown>)) {
    if (known.has(id) && typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= MAX_PING_MS) kept[id] = Math.round(value);
  }
  if (Object.keys(kept).length > 0) userPings(ctx).set(userId, { ...(userPings(ctx).get(userId) ?? {}), ...kept });
  return kept;
}

export function regionPingsOf(ctx: AppContext, userId: string): Record<string, number> {
  return { ...(userPings(ctx).get(userId) ?? {}) };
}

/** The region of a user's next call: the fastest measured one, else the local region. */
export function regionFor(ctx: AppContext, userId: string): Region {
  const pings = userPings(ctx).get(userId);
  let best: { id: string; ms: number } | null = null;
  for (const [id, ms] of Object.entries(pings ?? {})) if (!best || ms < best.ms) best = { id, ms };
  const region = best ? configuredRegions(ctx).find((entry) => entry.id === best!.id) : undefined;
  return region ? { id: region.id, name: region.name } : LOCAL_REGION;
}

/** The per-socket handler of "voiceRegionPings" (a realtime module). */
export function registerVoiceRegionEvents(socket: Socket, ctx: AppContext): void {
  socket.on("voiceRegionPings", (payload: unknown, ...rest: unknown[]) => {
    const ack = typeof rest.at(-1) === "function" ? (rest.at(-1) as (answer: Record<string, unknown>) => void) : undefined;
    const conn = ctx.realtime?.connectionOf(socket);
    if (!conn?.userId) return;
    const kept = recordRegionPings(ctx, conn.userId, payload);
    ack?.({ success: true, kept });
  });
}
