import { PassThrough } from "node:stream";
import { describe, expect, it } from "vitest";
import { HttpError } from "../src/errors.js";
import { buildBackend, startBackend } from "./helpers.js";

describe("GET /api/status", () => {
  it("answers the probe shape with a live database check, advertising the listening address", async () => {
    const { url } = await startBackend();
    const response = await fetch(`${url}/api/status`);
    expect(response.status).toBe(200);
    expect(response.headers.get("set-cookie")).toBeNull();
    expect(response.headers.get("cache-control")).toBe("no-store");
    expect(await response.json()).toEqual({
      status: "ok",
      checks: { database: "ok" },
      backendUrl: url,
      alternateBackendUrls: [],
    });
  });

  it("advertises VELMOR_PUBLIC_URL when set", async () => {
    const { url } = await startBackend({ VELMOR_PUBLIC_URL: "https://api.example.test/" });
    const body = (await (await fetch(`${url}/api/status`)).json()) as { backendUrl: string };
    expect(body.backendUrl).toBe("https://api.example.test");
  });

  it("reports degraded (still 200, so the client can rank it) when the database is gone", async () => {
    const { backend, url } = await startBackend();
    backend.db.close();
    const response = await fetch(`${url}/api/status`);
    expect(response.status).toBe(200);
    expect(await response.json()).toMatchObject({ status: "degraded", checks: { database: "degraded" } });
  });
});

describe("CORS", () => {
  const custom = { VELMOR_CLIENT_ORIGINS: "http://app.test:1234, velmor-app://localhost" };
  it.each([
    { env: {}, origin: "velmor-app://localhost", allowed: true },
    { env: {}, origin: "http://127.0.0.1:4500", allowed: true },
    { env: {}, origin: "http://localhost:4500", allowed: true },
    { env: {}, origin: "http://localhost:4501", allowed: false },
    { env: {}, origin: "https://evil.test", allowed: false },
    { env: custom, origin: "http://app.test:1234", allowed: true },
    { env: custom, origin: "http://localhost:4500", allowed: false },
  ])("origin $origin allowed=$allowed with $env", async ({ env, origin, allowed }) => {
    const { url } = await startBackend(env);

    const preflight = await fetch(`${url}/api/status`, {
      method: "OPTIONS",
      headers: {
        Origin: origin,
        "Access-Control-Request-Method": "PATCH",
        "Access-Control-Request-Headers": "authorization,content-type",
      },
    });
    const actual = await fetch(`${url}/api/status`, { headers: { Origin: origin } });

    if (allowed) {
      expect(preflight.headers.get("access-control-allow-origin")).toBe(origin);
      expect(preflight.headers.get("access-control-allow-methods")).toBe("GET, POST, PUT, PATCH, DELETE");
      expect(preflight.headers.get("access-control-allow-headers")).toBe("Authorization, Content-Type");
      expect(actual.headers.get("access-control-allow-origin")).toBe(origin);
      expect(actual.headers.get("access-control-expose-headers")).toBe("Retry-After");
    } else {
      expect(preflight.headers.get("access-control-allow-origin")).toBeNull();
      expect(actual.headers.get("access-control-allow-origin")).toBeNull();
    }
    expect(actual.headers.get("access-control-allow-credentials")).toBeNull();
  });
});

describe("errors", () => {
  async function backendWithFaultyRoutes(logStream?: PassThrough) {
    const backend = logStream
      ? await buildBackend({ VELMOR_LOG_LEVEL: "info" }, { logStream })
      : await buildBackend();
    backend.app.get("/test/refused", async () => {
      throw new HttpError(429, "RATE_LIMITED", "Slow down", { "Retry-After": "3" });
    });
    backend.app.get("/test/crash", async () => {
      throw new Error("disk /var/secret/path exploded");
    });
    backend.app.post("/test/echo", async (request) => request.body);
    return { backend, url: await backend.listen() };
  }

  it.each([
    { name: "unknown route", method: "GET", path: "/api/nope?x=1", status: 404, error: "NOT_FOUND", message: "Route GET /api/nope not found" },
    { name: "expected refusal", method: "GET", path: "/test/refused", status: 429, error: "RATE_LIMITED", message: "Slow down" },
    { name: "fault", method: "GET", path: "/test/crash", status: 500, error: "INTERNAL_ERROR", message: "Internal server error" },
    { name: "malformed JSON", method: "POST", path: "/test/echo", body: "{oops", status: 400, error: "BAD_REQUEST" },
  ])("$name answers JSON $status $error", async ({ method, path, body, status, error, message }) => {
    const { url } = await backendWithFaultyRoutes();
    const response = await fetch(`${url}${path}`, {
      method,
      ...(body === undefined ? {} : { body, headers: { "Content-Type": "application/json" } }),
    });
    expect(response.status).toBe(status);
    expect(response.headers.get("content-type")).toMatch(/^application\/json/);
    const json = (await response.json()) as { error: string; message: string };
    expect(json.error).toBe(error);
    expect(typeof json.message).toBe("string");
    if (message) expect(json.message).toBe(message);
    if (status === 429) expect(response.headers.get("retry-after")).toBe("3");
  });

  it("keeps tokens and authorization headers out of the logs", async () => {
    const logs = new PassThrough();
    let text = "";
    logs.on("data", (chunk: Buffer) => (text += chunk.toString()));
    const { url } = await backendWithFaultyRoutes(logs);
    await fetch(`${url}/test/crash?token=tok-SECRET-1&page=2`, {
      headers: { Authorization: "Bearer jwt-SECRET-2", Cookie: "sid=cookie-SECRET-3" },
    });
    await fetch(`${url}/test/echo`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ password: "pw-SECRET-4" }),
    });
    await new Promise((resolve) => setImmediate(resolve));
    expect(text).toContain("/test/crash?token=%5Bredacted%5D&page=2");
    expect(text).toContain("request failed");
    expect(text).not.toMatch(/SECRET/);
  });
});
