import { io as connect, type Socket } from "socket.io-client";
import { describe, expect, it, onTestFinished } from "vitest";
import { startBackend } from "./helpers.js";

function outcome(socket: Socket): Promise<"connected" | string> {
  return new Promise((resolve) => {
    socket.once("connect", () => resolve("connected"));
    socket.once("connect_error", (error) => resolve(error.message));
  });
}

describe("realtime socket", () => {
  it.each([
    { transport: "websocket", origin: undefined, connects: true },
    { transport: "polling", origin: undefined, connects: true },
    { transport: "websocket", origin: "velmor-app://localhost", connects: true },
    { transport: "polling", origin: "http://localhost:4500", connects: true },
    { transport: "websocket", origin: "https://evil.test", connects: false },
    { transport: "polling", origin: "https://evil.test", connects: false },
  ])("$transport from origin $origin connects=$connects", async ({ transport, origin, connects }) => {
    const { backend, url } = await startBackend();
    const socket = connect(url, {
      transports: [transport],
      reconnection: false,
      timeout: 5000,
      auth: { jwt: "not-checked-yet" },
      ...(origin ? { extraHeaders: { Origin: origin } } : {}),
    });
    onTestFinished(() => {
      socket.disconnect();
    });
    const result = await outcome(socket);
    if (connects) {
      expect(result).toBe("connected");
      expect(backend.io.of("/").sockets.size).toBe(1);
    } else {
      expect(result).not.toBe("connected");
      expect(backend.io.of("/").sockets.size).toBe(0);
    }
  });
});
