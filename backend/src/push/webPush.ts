// Web push: the application-server (VAPID) keys, the check of a subscription's endpoint, and the
// sending of the same pop-ups the live clients get to every browser the user subscribed, through
// the browser's push service (RFC 8291 encryption and VAPID by the `web-push` library). A push
// service that answers 404 or 410 forgot the subscription, and so do we. Sending never blocks or
// fails the request that caused it.
import fs from "node:fs";
import type { Agent } from "node:https";
import path from "node:path";
import webpush from "web-push";
import type { Config } from "../config.js";
import type { Database } from "../db/database.js";
import { deleteGonePushSubscription, userPushSubscriptions } from "../domain/pushSubscriptions.js";

export const VAPID_KEY_FILE = "vapid-keys.json";
const SEND_TIMEOUT_MS = 10_000;
const TTL_SECONDS = 3600;
const LOOPBACK_HOSTS = new Set(["127.0.0.1", "[::1]", "localhost"]);

export interface WebPushMessage {
  title: string;
  body: string;
  tag: string;
  data: Record<string, unknown>;
}

export interface WebPushService {
  readonly publicKey: string;
  /** Whether a subscription may name this endpoint. */
  allowsEndpoint(endpoint: string): boolean;
  /** Sends to every subscription of the user; settles when every attempt has. */
  send(userId: string, message: WebPushMessage): Promise<void>;
}

interface VapidKeys {
  publicKey: string;
  privateKey: string;
}

/** The key pair of the settings, else the one generated into the data folder on first start. */
export function loadVapidKeys(config: Config): VapidKeys {
  const { vapidPublicKey, vapidPrivateKey } = config.push;
  if (vapidPublicKey && vapidPrivateKey) return { publicKey: vapidPublicKey, privateKey: vapidPrivateKey };
  fs.mkdirSync(config.dataDir, { recursive: true, mode: 0o700 });
  const file = path.join(config.dataDir, VAPID_KEY_FILE);
  try {
    // "wx": two processes starting together keep one pair.
    fs.writeFileSync(file, `${JSON.stringify(webpush.generateVAPIDKeys())}\n`, { mode: 0o600, flag: "wx" });
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== "EEXIST") throw error;
  }
  if ((fs.statSync(file).mode & 0o077) !== 0) fs.chmodSync(file, 0o600);
  const keys = JSON.parse(fs.readFileSync(file, "utf8")) as Partial<VapidKeys>;
  if (typeof keys.publicKey !== "string" || typeof keys.privateKey !== "string") {
    throw new Error(`${file} holds no VAPID key pair; delete it to generate a new one`);
  }
  return { publicKey: keys.publicKey, privateKey: keys.privateKey };
}

export function endpointAllowed(config: Config, endpoint: string): boolean {
  let url: URL;
  try {
    url = new URL(endpoint);
  } catch {
    return false;
  }
  if (url.protocol !== "https:" || url.username !== "" || url.password !== "") return false;
  if (config.push.serviceOrigins.includes(url.origin)) return true;
  // The push-service stand-in of the tests listens on loopback.
  return config.devMode && LOOPBACK_HOSTS.has(url.hostname);
}

export function createWebPushService(
  config: Config,
  db: Database,
  warn: (message: string, error?: unknown) => void,
  agent?: Agent,
): WebPushService {
  const keys = loadVapidKeys(config);
  const vapidDetails = { subject: config.push.vapidSubject, publicKey: keys.publicKey, privateKey: keys.privateKey };
  return {
    publicKey: keys.publicKey,
    allowsEndpoint: (endpoint) => endpointAllowed(config, endpoint),
    async send(userId, message) {
      const payload = JSON.stringify(message);
      const attempts = userPushSubscriptions(db, userId)
        .filter((sub) => endpointAllowed(config, sub.endpoint))
        .map(async (sub) => {
          try {
            await webpush.sendNotification({ endpoint: sub.endpoint, keys: { p256dh: sub.p256dh_key, auth: sub.auth_key } }, payload, {
              vapidDetails,
              TTL: TTL_SECONDS,
              timeout: SEND_TIMEOUT_MS,
              ...(agent ? { agent } : {}),
            });
          } catch (error) {
            const status = (error as { statusCode?: number }).statusCode;
            if (status === 404 || status === 410) deleteGonePushSubscription(db, sub.id, sub.endpoint);
            else warn("web push not delivered", error);
          }
        });
      await Promise.all(attempts);
    },
  };
}
