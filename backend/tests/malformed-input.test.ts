// Generated malformed input against the whole surface: every registered route and every socket
// event gets wrong types, huge and unusual text, prototype keys, broken multipart bodies,
// fractional and negative numbers and bad path escapes. Whatever comes in, the answer is a clear
// refusal in the contract's shape, never a fault, and every acknowledgement is answered. The
// cases come from a fixed seed, so a failure names a case that repeats.
import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { PROTOCOL_EVENTS } from "../src/realtime/protocol.js";
import { client, signedInAccount, startBackend } from "./helpers.js";
import { authenticatedSocket } from "./realtime-helpers.js";

/** A small deterministic generator (mulberry32). */
function generator(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { next, pick: <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)]! };
}

const OBJECT_MEMBER_NAMES = ["__proto__", "constructor", "toString", "valueOf", "hasOwnProperty", "isPrototypeOf", "__defineGetter__"];

const ODD_VALUES: readonly unknown[] = [
  null,
  true,
  0,
  -1,
  1.5,
  -0.5,
  1e308,
  2 ** 53 + 2,
  "",
  " ",
  "1.5",
  "-1",
  "x".repeat(10_000),
  "\u0000",
  "\ud800",
  "𝔘𝔫𝔦𝔠𝔬𝔡𝔢 👩‍👩‍👧 مرحبا",
  "../../etc/passwd",
  "%ZZ",
  ...OBJECT_MEMBER_NAMES,
  [],
  [1, "a", null],
  {},
  { nested: { deeper: [1.5] } },
];

const PAGING_NAMES = ["limit", "offset", "page", "before", "after", "around", "search", "query", "q", "cursor", "sort"];

/** The field names the route modules read, taken from their source so new fields are covered too. */
function fieldNames(): string[] {
  const folder = path.join(import.meta.dirname, "../src/routes");
  const names = new Set<string>(PAGING_NAMES);
  for (const file of fs.readdirSync(folder)) {
    const text = fs.readFileSync(path.join(folder, file), "utf8");
    for (const match of text.matchAll(/\(\s*(?:body|fields|query|entry|p)\s*,\s*"([A-Za-z_]+)"/g)) names.add(match[1]!);
    for (const match of text.matchAll(/\b(?:body|fields|query)\.([A-Za-z_]+)/g)) names.add(match[1]!);
  }
  return [...names].sort();
}

/** JSON text whose keys a plain object literal would not carry. */
const prototypeJson = (fields: Record<string, unknown>) =>
  `{"__proto__":{"polluted":1},"constructor":{"prototype":{"polluted":1}},"toString":1,"hasOwnProperty":"x",${JSON.stringify(fields).slice(1)}`;

const CASES_PER_ROUTE = 8;

describe("malformed input", () => {
  it("answers the cases found before with clear errors", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const owner = await signedInAccount(api);
    const token = owner.login.accessToken;
    const created = (await api.call("POST", "/create_server", { name: "Cases" }, token)).body;
    const serverId: string = created.server?.id ?? created.id;
    const channelId: string = created.server?.defaultChannelId ?? created.server?.channels?.[0]?.id;
    const send = (method: string, path: string, contentType?: string, body?: string) =>
      fetch(`${url}${path}`, {
        method,
        headers: { Authorization: `Bearer ${token}`, ...(contentType ? { "Content-Type": contentType } : {}) },
        ...(body === undefined ? {} : { body }),
      }).then(async (response) => [response.status, (await response.json()) as { error: string; message: string }] as const);

    // A multipart body that does not parse, on every upload route (the direct one to someone who takes messages from anyone).
    const recipient = await signedInAccount(api);
    await api.call("PUT", "/api/notifications/preferences", { dmPrivacy: "everyone" }, recipient.login.accessToken);
    for (const path of [
      "/files/upload/avatar",
      `/files/upload/member-avatar/${serverId}`,
      `/files/upload/channel/${serverId}/${channelId}`,
      `/files/upload/dm/${recipient.login.profile.id}`,
      `/files/upload/server-icon/${serverId}`,
      `/files/upload/server-banner/${serverId}`,
    ]) {
      const [status, body] = await send("POST", path, "multipart/form-data; boundary=zzz", "{}");
      expect([path, status, body.error]).toEqual([path, 400, "NO_FILE"]);
    }
    // Paging numbers that are not whole.
    for (const path of [
      `/servers/${serverId}/members?limit=1.5`,
      `/servers/${serverId}/members?offset=1.5`,
      `/servers/${serverId}/roles/everyone/members?limit=1.5`,
      `/servers/${serverId}/roles/everyone/members?offset=-1`,
    ]) {
      const [status, body] = await send("GET", path);
      expect([path, status, body.error]).toEqual([path, 400, "VALIDATION_ERROR"]);
    }
    // A path that does not decode answers in the contract's shape.
    expect(await send("GET", "/files/%ZZ/x.png")).toEqual([400, { error: "BAD_REQUEST", message: expect.any(String) }]);

    // Events named like members of every object are unknown events; events with nothing to say still answer.
    const { socket } = await authenticatedSocket(url, token);
    for (const event of ["hasOwnProperty", "__proto__", "valueOf", "constructor", "toString", "isPrototypeOf"]) {
      expect([event, await socket.ask(event, { jwt: token })]).toEqual([
        event,
        { success: false, error: "UNKNOWN_EVENT", message: `No handler for "${event}".` },
      ]);
    }
    expect(await socket.ask("heartbeat", { jwt: token })).toEqual({ success: true });
  });

  it("no route answers a fault or leaves the contract's error shape, whatever it is sent", { timeout: 120_000 }, async () => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const owner = await signedInAccount(api);
    const signIn = async () =>
      (await api.post("/api/auth/login", { email: owner.account.email, password: owner.account.password })).body.accessToken as string;
    let token = owner.login.accessToken;
    const server = (await api.call("POST", "/create_server", { name: "Fuzz" }, token)).body;
    const serverId: string = server.server?.id ?? server.id;
    const channelId: string = server.server?.defaultChannelId ?? server.server?.channels?.[0]?.id ?? "none";
    const message = await api.call("POST", "/send_message", { channelId, content: "hello" }, token);
    const calendar = await api.call("POST", "/create_channel", { serverId, name: "events", type: "calendar" }, token);
    const calendarId: string = calendar.body?.channel?.id ?? "none";
    const event = await api.call("POST", "/calendar/create", { serverId, channelId: calendarId, title: "Fuzz", startTime: "2026-01-01T10:00:00Z" }, token);
    const eventId: string = event.body?.event?.id ?? "none";
    const ids = [serverId, channelId, owner.login.profile.id, message.body?.id ?? "none", calendarId, eventId];
    // Path parameters by name, for the aimed cases that reach past the lookups.
    const known: Record<string, string> = {
      serverId,
      channelId,
      userId: owner.login.profile.id,
      messageId: message.body?.id ?? "none",
      roleId: "everyone",
      eventId,
    };

    const random = generator(18);
    const names = fieldNames();
    const pathValue = () =>
      random.pick([...ids, ...ids, "x", "1.5", "-1", "__proto__", "constructor", "%F0%9F%98%80", "a".repeat(300), "%ZZ", "%"]);
    const value = () => (random.next() < 0.3 ? random.pick(ids) : random.pick(ODD_VALUES));
    const someFields = () => {
      const fields: Record<string, unknown> = {};
      for (const name of names) if (random.next() < 0.5) fields[name] = value();
      return fields;
    };
    const queryText = () =>
      PAGING_NAMES.filter(() => random.next() < 0.5)
        .map((name) => `${name}=${encodeURIComponent(String(random.pick(["1.5", "-1", "0", "abc", "1e309", "99999999999999999999", "", "__proto__"])))}`)
        .join("&");

    type Body = { payload?: string; contentType?: string };
    const bodies: (() => Body)[] = [
      () => ({}),
      () => ({ payload: JSON.stringify(someFields()), contentType: "application/json" }),
      () => ({ payload: prototypeJson(someFields()), contentType: "application/json" }),
      () => ({ payload: JSON.stringify(random.pick(["text", 5, [], null, [someFields()]])), contentType: "application/json" }),
      () => ({ payload: "{not json", contentType: "application/json" }),
      () => ({ payload: "{}", contentType: "multipart/form-data; boundary=zzz" }),
      () => ({ payload: "--zzz\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n\r\nabc", contentType: "multipart/form-data; boundary=zzz" }),
      () => ({ payload: "--zzz--\r\n", contentType: "multipart/form-data" }),
    ];

    const problems: string[] = [];
    let requests = 0;
    for (const route of backend.routes) {
      for (let i = 0; i < CASES_PER_ROUTE; i++) {
        // The first cases aim: real ids where the path names them, signed in, every paging
        // number and body field fractional, then negative.
        const aimed = i < 2;
        const odd = i === 0 ? 1.5 : -1;
        const url = route.url
          .replace(/:([A-Za-z_]+)/g, (_, name: string) => (aimed ? known[name] ?? random.pick(ids) : pathValue()))
          .replace(/\*$/, () => pathValue());
        const query = aimed ? PAGING_NAMES.map((name) => `${name}=${odd}`).join("&") : queryText();
        const body =
          route.method === "GET"
            ? {}
            : aimed
              ? { payload: JSON.stringify(Object.fromEntries(names.map((name) => [name, odd]))), contentType: "application/json" }
              : random.pick(bodies)();
        const headers: Record<string, string> = {};
        if (aimed || random.next() < 0.9) headers.authorization = `Bearer ${token}`;
        if (body.contentType) headers["content-type"] = body.contentType;
        const answer = await backend.app.inject({
          method: route.method as "GET",
          url: query ? `${url}?${query}` : url,
          headers,
          ...(body.payload === undefined ? {} : { payload: body.payload }),
        });
        requests += 1;
        const where = `${route.method} ${route.url} as ${url.slice(0, 80)}${query ? `?${query}` : ""} (${body.contentType ?? "no body"})`;
        if (answer.statusCode >= 500) problems.push(`${where}: ${answer.statusCode} ${answer.body.slice(0, 200)}`);
        else if (answer.statusCode >= 400) {
          let parsed: unknown = null;
          try {
            parsed = JSON.parse(answer.body);
          } catch {
            // Not JSON: reported below.
          }
          const { error, message } = (typeof parsed === "object" && parsed !== null ? parsed : {}) as Record<string, unknown>;
          const shaped = typeof error === "string" && /^[A-Z][A-Z0-9_]*$/.test(error) && typeof message === "string";
          if (!shaped) problems.push(`${where}: ${answer.statusCode} not in the error shape: ${answer.body.slice(0, 200)}`);
        }
        // A session ended by the input (sign-out routes) is replaced, so later routes are still reached signed in.
        if (answer.statusCode === 401 && headers.authorization) token = await signIn();
      }
    }
    expect(problems).toEqual([]);
    expect(requests).toBe(backend.routes.length * CASES_PER_ROUTE);
  });

  it("every socket event answers its acknowledgement with a refusal or a result, never a fault", { timeout: 120_000 }, async () => {
    const { backend, url } = await startBackend();
    const api = client(url);
    const owner = await signedInAccount(api);
    const { socket } = await authenticatedSocket(url, owner.login.accessToken);
    await socket.next("SESSION_READY");
    const served = [...backend.io.of("/").sockets.values()][0]!.eventNames().map(String);
    const events = [...new Set([...PROTOCOL_EVENTS, ...served, ...OBJECT_MEMBER_NAMES, "no_such_event"])].filter(
      (event) => !["disconnect", "disconnecting", "error", "connect"].includes(event),
    );
    expect(events).toEqual(expect.arrayContaining(["startTyping", "REQUEST_MEMBER_LIST", "heartbeat", "hasOwnProperty"]));

    const random = generator(18);
    const jwt = owner.login.accessToken;
    const payloads = () => [
      undefined,
      null,
      5,
      "text",
      [],
      { jwt },
      { jwt, serverId: random.pick(ODD_VALUES), channelId: random.pick(ODD_VALUES), limit: 1.5, offset: -1, rangeStart: 1.5, rangeEnd: "x" },
      JSON.parse(prototypeJson({ jwt, serverId: "x" })),
      { jwt: random.pick(ODD_VALUES), recipientId: "x".repeat(10_000), sessionId: {}, lastSeq: 1.5 },
    ];
    const problems: string[] = [];
    for (const event of events) {
      for (const payload of payloads()) {
        const label = `${event} with ${JSON.stringify(payload)?.slice(0, 120)}`;
        try {
          const answer = await socket.socket.timeout(2000).emitWithAck(event, payload);
          if (typeof answer !== "object" || answer === null) problems.push(`${label}: answered ${JSON.stringify(answer)}`);
          else if (answer.error === "INTERNAL_ERROR") problems.push(`${label}: ${JSON.stringify(answer)}`);
        } catch (error) {
          problems.push(`${label}: ${(error as Error).message}`);
        }
      }
    }
    expect(problems).toEqual([]);
    // The socket is still served afterwards.
    expect(await socket.ask("setActiveServer", { serverId: null })).toEqual({ success: true });
  });
});
