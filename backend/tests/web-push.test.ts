// Web push: the application-server key, the three subscription routes (the owner alone deletes; a
// browser registered again moves to its new user), and the pop-ups posted to a push-service
// stand-in with RFC 8291 encryption and VAPID, decrypted here as the browser would.
import fs from "node:fs";
import https from "node:https";
import path from "node:path";
import { describe, expect, it, onTestFinished } from "vitest";
import { endpointAllowed } from "../src/push/webPush.js";
import { testConfig } from "./helpers.js";
import { town } from "./people-fixtures.js";
import { startPushService } from "./push-service.js";

async function pushTown() {
  const service = await startPushService();
  onTestFinished(() => service.close());
  const t = await town({}, { pushAgent: new https.Agent({ ca: service.ca }) });
  return { ...t, service };
}

describe("web push", () => {
  it("answers a key kept in the data folder, and refuses endpoints outside the push services", async () => {
    const { backend, call, people, service } = await pushTown();
    const [a] = await people(1);
    const key = await call("GET", "/api/push/vapid-public-key", "");
    expect(key.status).toBe(200);
    expect(Buffer.from(key.body.publicKey, "base64url")).toHaveLength(65);
    const file = path.join(backend.ctx.config.dataDir, "vapid-keys.json");
    expect(fs.statSync(file).mode & 0o777).toBe(0o600);
    expect(JSON.parse(fs.readFileSync(file, "utf8")).publicKey).toBe(key.body.publicKey);

    const sub = service.subscription("a");
    const good = { endpoint: sub.endpoint, p256dhKey: sub.p256dhKey, authKey: sub.authKey, userAgent: "test" };
    const refused: [string, Record<string, unknown>][] = [
      ["plain http", { ...good, endpoint: sub.endpoint.replace("https:", "http:") }],
      ["another host", { ...good, endpoint: "https://push.example.test/x" }],
      ["credentials", { ...good, endpoint: sub.endpoint.replace("https://", "https://u:p@") }],
      ["short key", { ...good, p256dhKey: "AAAA" }],
      ["bad auth", { ...good, authKey: "not base64url!" }],
      ["no endpoint", { ...good, endpoint: "" }],
    ];
    for (const [name, body] of refused) expect([name, (await call("POST", "/api/push/subscribe", a.token, body)).status]).toEqual([name, 400]);
    expect((await call("POST", "/api/push/subscribe", "", good)).status).toBe(401);
    expect((await call("POST", "/api/push/subscribe", a.token, good)).body.subscriptionId).toEqual(expect.any(String));

    // Loopback push services exist only in development mode; the listed services always.
    const production = testConfig({ VELMOR_DEV_MODE: "0" });
    expect(endpointAllowed(production, sub.endpoint)).toBe(false);
    expect(endpointAllowed(production, "https://fcm.googleapis.com/fcm/send/abc")).toBe(true);
    expect(endpointAllowed(testConfig({ VELMOR_PUSH_SERVICE_ORIGINS: "https://push.example.test" }), "https://push.example.test/x")).toBe(true);
  });

  it("posts the pop-ups, encrypted and signed, moves a re-registered browser and deletes what the service forgot", async () => {
    const { call, people, befriend, dm, service, server } = await pushTown();
    const [a, b, c] = await people(3);
    await befriend(a, b);
    await befriend(c, b);
    const key = (await call("GET", "/api/push/vapid-public-key", "")).body.publicKey as string;
    const browser = service.subscription("browser");
    const register = async (who: { token: string }) =>
      (await call("POST", "/api/push/subscribe", who.token, { endpoint: browser.endpoint, p256dhKey: browser.p256dhKey, authKey: browser.authKey, userAgent: "ua" })).body
        .subscriptionId as string;
    const id = await register(b);

    await dm(a, b, { content: `hi <@${c.id}>` });
    const first = await service.next("browser");
    expect(first.headers["content-encoding"]).toBe("aes128gcm");
    expect(String(first.headers.authorization)).toMatch(new RegExp(`^vapid t=[\\w-]+\\.[\\w-]+\\.[\\w-]+, k=${key}$`));
    const cName = (await call("GET", `/get_profile?userId=${c.id}`, b.token)).body.user.username as string;
    expect(JSON.parse(first.payload)).toEqual({
      title: a.name,
      body: `hi @${cName}`,
      tag: expect.any(String),
      data: { type: "dm_message", senderId: a.id, channelId: a.id, messageId: expect.any(String) },
    });

    // A channel message reaches members by their level, with the server and channel for the click.
    const { serverId, channelId } = await server(a, b);
    await call("POST", "/send_message", a.token, { channelId, serverId, content: "hello all" });
    expect(JSON.parse((await service.next("browser")).payload).data).toMatchObject({ type: "message", serverId, channelId, senderId: a.id });

    // The browser signs in as c: the endpoint moves, b hears nothing more there, and b cannot delete it.
    expect(await register(c)).toBe(id);
    expect((await call("GET", "/api/push/subscriptions", b.token)).body.subscriptions).toEqual([]);
    expect((await call("GET", "/api/push/subscriptions", c.token)).body.subscriptions).toMatchObject([{ id, endpoint: browser.endpoint, userAgent: "ua" }]);
    expect((await call("DELETE", `/api/push/subscribe/${id}`, b.token)).status).toBe(404);
    await dm(b, c, { content: "to c" });
    expect(JSON.parse((await service.next("browser")).payload).body).toBe("to c");

    // The service answers 410: the subscription goes.
    service.answer = 410;
    await dm(b, c, { content: "gone?" });
    await service.next("browser");
    for (let i = 0; i < 50 && (await call("GET", "/api/push/subscriptions", c.token)).body.subscriptions.length > 0; i++) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    expect((await call("GET", "/api/push/subscriptions", c.token)).body.subscriptions).toEqual([]);

    // The owner deletes their own.
    service.answer = 201;
    const again = await register(c);
    expect((await call("DELETE", `/api/push/subscribe/${again}`, c.token)).body.success).toBe(true);
    expect((await call("GET", "/api/push/subscriptions", c.token)).body.subscriptions).toEqual([]);
  });
});
