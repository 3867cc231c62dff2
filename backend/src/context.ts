// What every route and realtime module receives: the settings, the database, the authentication
// services and the address the server advertises. Modules read from here instead of importing globals, so tests can run
// several independent servers in one process.
import type { AuthServices } from "./auth/service.js";
import type { Config } from "./config.js";
import type { Database } from "./db/database.js";
import type { RealtimeHub } from "./realtime/hub.js";
import type { WebPushService } from "./push/webPush.js";
import type { EventPublisher } from "./realtime/publish.js";

export interface AppContext {
  config: Config;
  db: Database;
  /** Keys, password hashing, request budgets and mail of the sign-in flows. */
  auth: AuthServices;
  /** Base URL clients should use: VELMOR_PUBLIC_URL, else the address the server listens on. */
  publicUrl(): string;
  /** Server events to the users who may see them (see realtime/publish.ts). */
  events: EventPublisher;
  /** The realtime server once attached (its fault knobs serve the development routes). */
  realtime: RealtimeHub | null;
  /** Pop-ups to the browsers the users subscribed to web push. */
  webPush: WebPushService | null;
}
