import path from "node:path";
import { describe, expect, it } from "vitest";
import { BACKEND_ROOT, ConfigError, DEFAULT_CLIENT_ORIGINS, DEFAULT_PUSH_SERVICE_ORIGINS, DEFAULT_UPLOAD_TYPES, loadConfig } from "../src/config.js";

describe("configuration", () => {
  it("has working defaults for a local run", () => {
    expect(loadConfig({})).toEqual({
      host: "127.0.0.1",
      port: 8787,
      dataDir: path.join(BACKEND_ROOT, ".data"),
      devMode: false,
      clientOrigins: DEFAULT_CLIENT_ORIGINS,
      publicUrl: null,
      demoPassword: "velmor-demo",
      logLevel: "info",
      appUrl: "http://127.0.0.1:4500",
      auth: {
        jwtSecret: null,
        fileSigningKey: null,
        fileLinkTtlMs: 3_600_000,
        secretsKey: null,
        accessTokenTtlMs: 15 * 60_000,
        refreshTokenTtlMs: 30 * 86_400_000,
        refreshRaceWindowMs: 10_000,
        emailTokenTtlMs: 24 * 3_600_000,
        resetTokenTtlMs: 3_600_000,
        restoreTokenTtlMs: 15 * 60_000,
        lockThreshold: 5,
        lockDurationMs: 15 * 60_000,
        deletionGraceDays: 14,
        requireEmailVerification: true,
        onboardingGate: false,
        scryptCost: 15,
        rateLimits: {
          login: { max: 10, windowMs: 60_000 },
          register: { max: 10, windowMs: 3_600_000 },
          passwordReset: { max: 5, windowMs: 15 * 60_000 },
          verification: { max: 10, windowMs: 15 * 60_000 },
        },
      },
      realtime: {
        bufferSize: 1000,
        bufferAgeMs: 10 * 60_000,
        maxSessionsPerUser: 20,
        resumeHoldMs: 1000,
        pingIntervalMs: 60_000,
        maxPayloadBytes: 1_000_000,
      },
      servers: { joinLimit: { max: 50, windowMs: 86_400_000 }, inviteTtlMs: 7 * 86_400_000 },
      messages: { maxLength: 2000, unfurlHosts: [], unfurlTimeoutMs: 3000, unfurlMaxBytes: 512 * 1024, gamesUrl: null },
      uploads: { maxBytes: 25 * 1024 * 1024, imageMaxBytes: 10 * 1024 * 1024, allowedTypes: DEFAULT_UPLOAD_TYPES },
      people: { avatarMaxBytes: 5 * 1024 * 1024, presenceOfflineGraceMs: 5000 },
      tasks: { docMaxUpdateBytes: 512 * 1024, docStoreDelayMs: 2000 },
      push: {
        vapidPublicKey: null,
        vapidPrivateKey: null,
        vapidSubject: "mailto:notifications@velmor.invalid",
        serviceOrigins: DEFAULT_PUSH_SERVICE_ORIGINS,
      },
      expressions: { personalEmojiSlots: 10, gifProviderUrl: null, stickerProviderUrl: null, stickerMediaHosts: [] },
      bots: { devTokenTtlMs: 7 * 24 * 3_600_000, devTokenMaxServers: 5 },
      media: { url: null, apiKey: null, apiSecret: null, disconnectGraceMs: 30_000, ringTimeoutMs: 60_000, soloTimeoutMs: 300_000, regions: [] },
    });
  });

  it.each([
    [{ NODE_ENV: "production" }, { devMode: false }],
    [{ NODE_ENV: "development" }, { devMode: false }],
    [{ VELMOR_DEV_MODE: "1" }, { devMode: true }],
    [{ NODE_ENV: "production", VELMOR_DEV_MODE: "on" }, { devMode: true }],
    [{ VELMOR_DEV_MODE: "0" }, { devMode: false }],
    [{ VELMOR_BACKEND_PORT: "0" }, { port: 0 }],
    [{ VELMOR_CLIENT_ORIGINS: " http://a.test:1 ,, velmor-app://localhost,http://a.test:1" }, { clientOrigins: ["http://a.test:1", "velmor-app://localhost"] }],
    [{ VELMOR_PUBLIC_URL: "https://api.example.test/" }, { publicUrl: "https://api.example.test" }],
    [{ VELMOR_DEMO_PASSWORD: " spaced " }, { demoPassword: " spaced " }],
    [{ VELMOR_CLIENT_ORIGINS: "velmor-app://localhost,http://app.test:9" }, { appUrl: "http://app.test:9" }],
    [{ VELMOR_APP_URL: "https://app.example.test/" }, { appUrl: "https://app.example.test" }],
    [{ VELMOR_ACCESS_TOKEN_TTL: "90" }, { auth: expect.objectContaining({ accessTokenTtlMs: 90_000 }) }],
    [{ VELMOR_REFRESH_RACE_WINDOW: "250ms" }, { auth: expect.objectContaining({ refreshRaceWindowMs: 250 }) }],
    [{ VELMOR_LOGIN_LOCK_DURATION: "1.5h" }, { auth: expect.objectContaining({ lockDurationMs: 5_400_000 }) }],
    [{ VELMOR_RATE_LIMIT_LOGIN: "3/30s" }, { auth: expect.objectContaining({ rateLimits: expect.objectContaining({ login: { max: 3, windowMs: 30_000 } }) }) }],
    [{ VELMOR_RATE_LIMIT_REGISTER: "OFF" }, { auth: expect.objectContaining({ rateLimits: expect.objectContaining({ register: null }) }) }],
    [{ VELMOR_REALTIME_PING_INTERVAL: "off", VELMOR_REALTIME_RESUME_HOLD: "0" }, { realtime: expect.objectContaining({ pingIntervalMs: null, resumeHoldMs: 0 }) }],
    [{ VELMOR_REALTIME_BUFFER_SIZE: "5", VELMOR_REALTIME_BUFFER_AGE: "30s" }, { realtime: expect.objectContaining({ bufferSize: 5, bufferAgeMs: 30_000 }) }],
    [{ VELMOR_MESSAGE_MAX_LENGTH: "4000" }, { messages: expect.objectContaining({ maxLength: 4000 }) }],
    [{ VELMOR_DEV_MODE: "1" }, { messages: expect.objectContaining({ unfurlHosts: ["127.0.0.1", "localhost", "[::1]"] }) }],
    [{ VELMOR_DEV_MODE: "1", VELMOR_UNFURL_HOSTS: "off" }, { messages: expect.objectContaining({ unfurlHosts: [] }) }],
    [{ VELMOR_UNFURL_HOSTS: " Cards.Example.test:8080 ,127.0.0.1" }, { messages: expect.objectContaining({ unfurlHosts: ["cards.example.test:8080", "127.0.0.1"] }) }],
    [{ VELMOR_GAMES_URL: "http://127.0.0.1:9000/x" }, { messages: expect.objectContaining({ gamesUrl: "http://127.0.0.1:9000" }) }],
    [{ VELMOR_UPLOAD_MAX_BYTES: "10MB", VELMOR_UPLOAD_IMAGE_MAX_BYTES: "512KiB" }, { uploads: expect.objectContaining({ maxBytes: 10_000_000, imageMaxBytes: 524_288 }) }],
    [{ VELMOR_UPLOAD_MAX_BYTES: "1048576" }, { uploads: expect.objectContaining({ maxBytes: 1_048_576 }) }],
    [{ VELMOR_UPLOAD_TYPES: " Image/* , application/pdf,image/*" }, { uploads: expect.objectContaining({ allowedTypes: ["image/*", "application/pdf"] }) }],
    [{ VELMOR_DEV_MODE: "1", VELMOR_VOICE_REGIONS: "near:0, far:150" }, { media: expect.objectContaining({ regions: [{ id: "near", name: "near", delayMs: 0 }, { id: "far", name: "far", delayMs: 150 }] }) }],
  ])("reads %o", (env, expected) => {
    expect(loadConfig(env)).toMatchObject(expected);
  });

  it.each([
    [{ VELMOR_VAPID_PUBLIC_KEY: "only-half" }, /VELMOR_VAPID_PUBLIC_KEY and VELMOR_VAPID_PRIVATE_KEY/],
    [{ VELMOR_VAPID_SUBJECT: "someone" }, /VELMOR_VAPID_SUBJECT/],
    [{ VELMOR_PUSH_SERVICE_ORIGINS: "http://push.test" }, /VELMOR_PUSH_SERVICE_ORIGINS/],
    [{ VELMOR_BACKEND_PORT: "70000" }, /VELMOR_BACKEND_PORT/],
    [{ VELMOR_BACKEND_PORT: "80a" }, /VELMOR_BACKEND_PORT/],
    [{ VELMOR_DEV_MODE: "maybe" }, /VELMOR_DEV_MODE/],
    [{ VELMOR_CLIENT_ORIGINS: "http://localhost:4500/" }, /bare origins such as "http:\/\/localhost:4500"/],
    [{ VELMOR_CLIENT_ORIGINS: "localhost:4500" }, /VELMOR_CLIENT_ORIGINS/],
    [{ VELMOR_CLIENT_ORIGINS: " , " }, /at least one origin/],
    [{ VELMOR_PUBLIC_URL: "ftp://files.test" }, /http or https/],
    [{ VELMOR_LOG_LEVEL: "loud" }, /VELMOR_LOG_LEVEL/],
    [{ VELMOR_JWT_SECRET: "too-short" }, /VELMOR_JWT_SECRET must be at least 32 characters long \(a random value\), got 9$/],
    [{ VELMOR_ACCESS_TOKEN_TTL: "soon" }, /VELMOR_ACCESS_TOKEN_TTL must be a duration/],
    [{ VELMOR_ACCESS_TOKEN_TTL: "200ms" }, /VELMOR_ACCESS_TOKEN_TTL/],
    [{ VELMOR_RATE_LIMIT_LOGIN: "10" }, /VELMOR_RATE_LIMIT_LOGIN must be "<count>\/<duration>"/],
    [{ VELMOR_RATE_LIMIT_LOGIN: "0/1m" }, /VELMOR_RATE_LIMIT_LOGIN/],
    [{ VELMOR_SCRYPT_COST: "4" }, /VELMOR_SCRYPT_COST must be a whole number from 10 to 20/],
    [{ VELMOR_REALTIME_BUFFER_SIZE: "0" }, /VELMOR_REALTIME_BUFFER_SIZE must be a whole number from 1/],
    [{ VELMOR_REALTIME_PING_INTERVAL: "10ms" }, /VELMOR_REALTIME_PING_INTERVAL must be a duration/],
    [{ VELMOR_UPLOAD_MAX_BYTES: "big" }, /VELMOR_UPLOAD_MAX_BYTES must be a size/],
    [{ VELMOR_UPLOAD_MAX_BYTES: "0" }, /VELMOR_UPLOAD_MAX_BYTES/],
    [{ VELMOR_UPLOAD_TYPES: "image/" }, /VELMOR_UPLOAD_TYPES entries must be content types/],
    [{ VELMOR_UPLOAD_TYPES: "pdf" }, /VELMOR_UPLOAD_TYPES/],
    [{ VELMOR_VOICE_REGIONS: "near:0,far:150" }, /VELMOR_VOICE_REGIONS needs VELMOR_DEV_MODE/],
    [{ VELMOR_DEV_MODE: "1", VELMOR_VOICE_REGIONS: "near" }, /VELMOR_VOICE_REGIONS entries are "id:delayMs"/],
    [{ VELMOR_DEV_MODE: "1", VELMOR_VOICE_REGIONS: "a:1,a:2" }, /names a region twice/],
  ])("refuses %o with a clear message", (env, message) => {
    expect(() => loadConfig(env)).toThrow(ConfigError);
    expect(() => loadConfig(env)).toThrow(message);
  });
});
