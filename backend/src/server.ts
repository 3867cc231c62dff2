// Assembles the back end: Fastify with CORS, error handling and the REST modules, socket.io on the
// same HTTP server, and the database. `createBackend` builds it without listening (tests may add
// routes first); `listen` binds and reports the address; `close` shuts everything down in order.
import type { Agent as HttpsAgent } from "node:https";
import type { AddressInfo } from "node:net";
import cors from "@fastify/cors";
import Fastify, { type FastifyInstance } from "fastify";
import type { Server as SocketServer } from "socket.io";
import { purgeDeletedAccounts } from "./domain/accounts.js";
import { createAuthServices } from "./auth/service.js";
import type { Config } from "./config.js";
import type { AppContext } from "./context.js";
import { createWebPushService } from "./push/webPush.js";
import { openDatabase, type Database } from "./db/database.js";
import { frameworkErrorHandler, installErrorHandlers } from "./errors.js";
import { loggerOptions } from "./logger.js";
import {
  CORS_ALLOWED_HEADERS,
  CORS_EXPOSED_HEADERS,
  CORS_METHODS,
  isAllowedOrigin,
} from "./origins.js";
import type { RealtimeHub } from "./realtime/hub.js";
import { attachRealtime } from "./realtime/index.js";
import { discardEvents } from "./realtime/publish.js";
import { registerRoutes } from "./routes/index.js";

/** A method and path the REST surface answers (HEAD twins of GET routes left out). */
export interface RegisteredRoute {
  method: string;
  url: string;
}

export interface Backend {
  app: FastifyInstance;
  /** Every route the modules registered, in registration order. */
  routes: RegisteredRoute[];
  io: SocketServer;
  /** The realtime server: live sockets, resume buffers, fault knobs. */
  realtime: RealtimeHub;
  db: Database;
  ctx: AppContext;
  /** Binds the configured host and port; resolves to the base URL actually listened on. */
  listen(): Promise<string>;
  /** Disconnects sockets, stops the HTTP server and closes the database. Safe to call twice. */
  close(): Promise<void>;
}

export interface BackendOptions {
  /** Where JSON log lines go (stdout by default). */
  logStream?: NodeJS.WritableStream;
  /** The HTTPS agent of web push requests (tests trust their push-service stand-in with it). */
  pushAgent?: HttpsAgent;
}

/** http://host:port for a bound address; wildcard binds are reached through loopback. */
export function baseUrlFor(host: string, address: AddressInfo): string {
  let name = host;
  if (host === "0.0.0.0") name = "127.0.0.1";
  else if (host === "::") name = "::1";
  return `http://${name.includes(":") ? `[${name}]` : name}:${address.port}`;
}

// Deletions whose grace period ended are finished at start and then this often.
const PURGE_INTERVAL_MS = 60 * 60 * 1000;

export async function createBackend(config: Config, options: BackendOptions = {}): Promise<Backend> {
  const db = openDatabase(config.dataDir);
  let listenUrl: string | null = null;

  const app = Fastify({
    logger: loggerOptions(config.logLevel, options.logStream),
    // Close idle keep-alive connections on shutdown instead of waiting for them.
    forceCloseConnections: "idle",
    frameworkErrors: frameworkErrorHandler,
  });
  const routes: RegisteredRoute[] = [];
  app.addHook("onRoute", (route) => {
    for (const method of [route.method].flat()) if (method !== "HEAD") routes.push({ method, url: route.url });
  });
  let ctx: AppContext;
  try {
    ctx = {
      config,
      db,
      auth: createAuthServices(config.dataDir, config.auth, config.devMode, (message) => app.log.warn(message)),
      publicUrl: () => config.publicUrl ?? listenUrl ?? `http://${config.host}:${config.port}`,
      events: discardEvents,
      realtime: null,
      webPush: createWebPushService(config, db, (message, error) => app.log.warn({ err: error }, message), options.pushAgent),
    };
    purgeDeletedAccounts(db, Date.now());
    installErrorHandlers(app);
    await app.register(cors, {
      origin: (origin, callback) => callback(null, isAllowedOrigin(config, origin)),
      methods: CORS_METHODS,
      allowedHeaders: CORS_ALLOWED_HEADERS,
      exposedHeaders: CORS_EXPOSED_HEADERS,
      credentials: false,
      maxAge: 600,
    });
    await registerRoutes(app, ctx);
  } catch (error) {
    db.close();
    throw error;
  }

  const purge = setInterval(() => {
    try {
      purgeDeletedAccounts(db, Date.now());
    } catch (error) {
      app.log.error({ err: error }, "finishing account deletions failed");
    }
  }, PURGE_INTERVAL_MS);
  purge.unref();
  app.addHook("onClose", async () => clearInterval(purge));

  const realtime = attachRealtime(app.server, ctx, app.log);
  // Sockets go first so their long-polling requests do not hold the HTTP server open; their
  // realtime sessions stay resumable for the next start.
  app.addHook("preClose", async () => {
    realtime.stop();
    realtime.io.local.disconnectSockets(true);
    realtime.io.engine.close();
  });

  let closing: Promise<void> | null = null;
  return {
    app,
    routes,
    io: realtime.io,
    realtime,
    db,
    ctx,
    async listen() {
      await app.listen({ host: config.host, port: config.port });
      listenUrl = baseUrlFor(config.host, app.server.address() as AddressInfo);
      return listenUrl;
    },
    close() {
      closing ??= (async () => {
        try {
          await app.close();
        } finally {
          if (db.open) db.close();
        }
      })();
      return closing;
    },
  };
}
