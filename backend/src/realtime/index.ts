// The realtime socket (socket.io 4) on the same HTTP server as the REST API. Every socket first
// gets the connection protocol (protocol.ts: authentication, resume, heartbeat, the event gate);
// event families (typing, voice, member lists, ...) live in one module each beside this file and
// are listed in REALTIME_MODULES; each gets every new socket, and only sees events that passed
// the gate. Attaching also replaces the context's discarding event publisher with the hub.
import type { Server as HttpServer } from "node:http";
import type { FastifyBaseLogger } from "fastify";
import { Server, type Socket } from "socket.io";
import { verifyAccessToken } from "../auth/tokens.js";
import type { AppContext } from "../context.js";
import { CORS_ALLOWED_HEADERS, isAllowedOrigin } from "../origins.js";
import { RealtimeHub } from "./hub.js";
import { attachPeople, registerPeopleEvents } from "./people.js";
import { attachProtocol } from "./protocol.js";
import { registerTaskDocEvents } from "./taskDocs.js";
import { attachMediaRelay } from "./mediaRelay.js";
import { registerVoiceRegionEvents } from "./voiceRegions.js";
import { registerVoiceEvents, watchDirectCallEnds } from "./voice.js";
import { registerVoiceModerationEvents, watchVoiceRights } from "./voiceModeration.js";

export type RealtimeModule = (socket: Socket, io: Server, ctx: AppContext) => void;

const REALTIME_MODULES: RealtimeModule[] = [
  (socket, _io, ctx) => registerPeopleEvents(socket, ctx),
  (socket, _io, ctx) => registerTaskDocEvents(socket, ctx),
  (socket, _io, ctx) => registerVoiceEvents(socket, ctx),
  (socket, _io, ctx) => registerVoiceRegionEvents(socket, ctx),
  (socket, _io, ctx) => registerVoiceModerationEvents(socket, ctx),
];

export function attachRealtime(httpServer: HttpServer, ctx: AppContext, log: FastifyBaseLogger): RealtimeHub {
  const io = new Server(httpServer, {
    serveClient: false,
    maxHttpBufferSize: ctx.config.realtime.maxPayloadBytes,
    cors: {
      origin: (origin, callback) => callback(null, isAllowedOrigin(ctx.config, origin)),
      methods: ["GET", "POST"],
      allowedHeaders: CORS_ALLOWED_HEADERS,
      credentials: false,
    },
    // CORS does not cover WebSocket upgrades, so the origin rule is enforced on every handshake.
    allowRequest: (request, callback) =>
      callback(null, isAllowedOrigin(ctx.config, request.headers.origin) && !hub.faults.isDown()),
  });
  const hub = new RealtimeHub(io, ctx, log);

  // The fault knob that keeps one user out: the handshake's token says who is knocking. A missing
  // or bad token is let through; "authenticated" gives the verdict on it.
  io.use((socket, next) => {
    const token: unknown = socket.handshake.auth?.jwt;
    if (typeof token !== "string") return next();
    verifyAccessToken(ctx.auth.keys.jwt, token).then(
      (check) => next(check.ok && hub.faults.isRefused(check.claims.uid) ? new Error("CONNECTION_REFUSED") : undefined),
      () => next(),
    );
  });

  io.on("connection", (socket) => {
    attachProtocol(socket, hub, ctx);
    for (const register of REALTIME_MODULES) register(socket, io, ctx);
  });

  hub.start();
  ctx.events = hub;
  ctx.realtime = hub;
  attachPeople(ctx, hub);
  attachMediaRelay(io, ctx, hub);
  watchVoiceRights(ctx, hub);
  watchDirectCallEnds(ctx, hub);
  return hub;
}
