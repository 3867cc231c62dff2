// The realtime socket (socket.io 4) on the same HTTP server as the REST API. Event families
// (authentication and heartbeat, typing, voice, member lists, ...) live in one module each beside
// this file and are listed in REALTIME_MODULES; each gets every new socket.
import type { Server as HttpServer } from "node:http";
import { Server, type Socket } from "socket.io";
import type { AppContext } from "../context.js";
import { CORS_ALLOWED_HEADERS, isAllowedOrigin } from "../origins.js";

export type RealtimeModule = (socket: Socket, io: Server, ctx: AppContext) => void;

const REALTIME_MODULES: RealtimeModule[] = [];

export function attachRealtime(httpServer: HttpServer, ctx: AppContext): Server {
  const io = new Server(httpServer, {
    serveClient: false,
    cors: {
      origin: (origin, callback) => callback(null, isAllowedOrigin(ctx.config, origin)),
      methods: ["GET", "POST"],
      allowedHeaders: CORS_ALLOWED_HEADERS,
      credentials: false,
    },
    // CORS does not cover WebSocket upgrades, so the origin rule is enforced on every handshake.
    allowRequest: (request, callback) =>
      callback(null, isAllowedOrigin(ctx.config, request.headers.origin)),
  });

  io.on("connection", (socket) => {
    for (const register of REALTIME_MODULES) register(socket, io, ctx);
  });
  return io;
}
