import path from "node:path";
import { describe, expect, it } from "vitest";
import { BACKEND_ROOT, ConfigError, DEFAULT_CLIENT_ORIGINS, loadConfig } from "../src/config.js";

describe("configuration", () => {
  it("has working defaults for a local run", () => {
    expect(loadConfig({})).toEqual({
      host: "127.0.0.1",
      port: 8787,
      dataDir: path.join(BACKEND_ROOT, ".data"),
      devMode: true,
      clientOrigins: DEFAULT_CLIENT_ORIGINS,
      publicUrl: null,
      demoPassword: "velmor-demo",
      logLevel: "info",
    });
  });

  it.each([
    [{ NODE_ENV: "production" }, { devMode: false }],
    [{ NODE_ENV: "production", VELMOR_DEV_MODE: "on" }, { devMode: true }],
    [{ VELMOR_DEV_MODE: "0" }, { devMode: false }],
    [{ VELMOR_BACKEND_PORT: "0" }, { port: 0 }],
    [{ VELMOR_CLIENT_ORIGINS: " http://a.test:1 ,, velmor-app://localhost,http://a.test:1" }, { clientOrigins: ["http://a.test:1", "velmor-app://localhost"] }],
    [{ VELMOR_PUBLIC_URL: "https://api.example.test/" }, { publicUrl: "https://api.example.test" }],
    [{ VELMOR_DEMO_PASSWORD: " spaced " }, { demoPassword: " spaced " }],
  ])("reads %o", (env, expected) => {
    expect(loadConfig(env)).toMatchObject(expected);
  });

  it.each([
    [{ VELMOR_BACKEND_PORT: "70000" }, /VELMOR_BACKEND_PORT/],
    [{ VELMOR_BACKEND_PORT: "80a" }, /VELMOR_BACKEND_PORT/],
    [{ VELMOR_DEV_MODE: "maybe" }, /VELMOR_DEV_MODE/],
    [{ VELMOR_CLIENT_ORIGINS: "http://localhost:4500/" }, /bare origins such as "http:\/\/localhost:4500"/],
    [{ VELMOR_CLIENT_ORIGINS: "localhost:4500" }, /VELMOR_CLIENT_ORIGINS/],
    [{ VELMOR_CLIENT_ORIGINS: " , " }, /at least one origin/],
    [{ VELMOR_PUBLIC_URL: "ftp://files.test" }, /http or https/],
    [{ VELMOR_LOG_LEVEL: "loud" }, /VELMOR_LOG_LEVEL/],
  ])("refuses %o with a clear message", (env, message) => {
    expect(() => loadConfig(env)).toThrow(ConfigError);
    expect(() => loadConfig(env)).toThrow(message);
  });
});
