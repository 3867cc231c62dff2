// A stand-in for a browser's push service on loopback: HTTPS with a certificate made for the test
// (web push is posted over HTTPS only), the receiving end of one subscription (its P-256 key pair
// and auth secret), and RFC 8291 decryption of what the back end posts, so a test reads the
// payload exactly as the browser's service worker would.
import { createDecipheriv, createECDH, hkdfSync, randomBytes, type ECDH } from "node:crypto";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import type { AddressInfo } from "node:net";
import os from "node:os";
import path from "node:path";

export interface Delivery {
  path: string;
  headers: Record<string, string | string[] | undefined>;
  payload: string;
}

/** A self-signed certificate for 127.0.0.1, made with openssl in a temporary folder. */
export function loopbackCertificate(): { key: string; cert: string } {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "velmor-push-cert-"));
  try {
    execFileSync("openssl", [
      "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
      "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
      "-keyout", path.join(dir, "key.pem"), "-out", path.join(dir, "cert.pem"),
    ], { stdio: "ignore" });
    return { key: fs.readFileSync(path.join(dir, "key.pem"), "utf8"), cert: fs.readFileSync(path.join(dir, "cert.pem"), "utf8") };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** Decrypts an "aes128gcm" push message body for the receiver's key pair and auth secret. */
export function decryptPush(body: Buffer, receiver: ECDH, authSecret: Buffer): string {
  const salt = body.subarray(0, 16);
  const idLength = body.readUInt8(20);
  const senderKey = body.subarray(21, 21 + idLength);
  const ciphertext = body.subarray(21 + idLength);
  const shared = receiver.computeSecret(senderKey);
  const keyInfo = Buffer.concat([Buffer.from("WebPush: info\0"), receiver.getPublicKey(), senderKey]);
  const ikm = Buffer.from(hkdfSync("sha256", shared, authSecret, keyInfo, 32));
  const cek = Buffer.from(hkdfSync("sha256", ikm, salt, Buffer.from("Content-Encoding: aes128gcm\0"), 16));
  const nonce = Buffer.from(hkdfSync("sha256", ikm, salt, Buffer.from("Content-Encoding: nonce\0"), 12));
  const decipher = createDecipheriv("aes-128-gcm", cek, nonce);
  decipher.setAuthTag(ciphertext.subarray(ciphertext.length - 16));
  const plain = Buffer.concat([decipher.update(ciphertext.subarray(0, ciphertext.length - 16)), decipher.final()]);
  // The last record ends with the delimiter 2 and optional zero padding.
  let end = plain.length - 1;
  while (end >= 0 && plain[end] === 0) end--;
  if (plain[end] !== 2) throw new Error("not a final push record");
  return plain.subarray(0, end).toString("utf8");
}

export interface PushService {
  origin: string;
  ca: string;
  deliveries: Delivery[];
  /** The status the next posts answer (201 by default). */
  answer: number;
  /** A browser's subscription on this service. */
  subscription(name: string): { endpoint: string; p256dhKey: string; authKey: string; receiver: ECDH; authSecret: Buffer };
  /** The next delivery to `name`'s endpoint not read yet, waiting for it when needed. */
  next(name: string, timeoutMs?: number): Promise<Delivery>;
  close(): Promise<void>;
}

export async function startPushService(): Promise<PushService> {
  const { key, cert } = loopbackCertificate();
  const receivers = new Map<string, { receiver: ECDH; authSecret: Buffer }>();
  const deliveries: Delivery[] = [];
  const consumed = new Map<string, number>();
  const waiters: (() => void)[] = [];
  const service = {
    answer: 201,
  } as PushService;
  const server = https.createServer({ key, cert }, (request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      const name = (request.url ?? "/").slice("/push/".length);
      const keys = receivers.get(name);
      let payload = "";
      try {
        if (keys) payload = decryptPush(Buffer.concat(chunks), keys.receiver, keys.authSecret);
      } catch (error) {
        payload = `<undecryptable: ${(error as Error).message}>`;
      }
      deliveries.push({ path: request.url ?? "", headers: request.headers, payload });
      response.writeHead(service.answer).end();
      for (const wake of waiters.splice(0)) wake();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `https://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return Object.assign(service, {
    origin,
    ca: cert,
    deliveries,
    subscription(name: string) {
      const receiver = createECDH("prime256v1");
      receiver.generateKeys();
      const authSecret = randomBytes(16);
      receivers.set(name, { receiver, authSecret });
      return {
        endpoint: `${origin}/push/${name}`,
        p256dhKey: receiver.getPublicKey().toString("base64url"),
        authKey: authSecret.toString("base64url"),
        receiver,
        authSecret,
      };
    },
    async next(name: string, timeoutMs = 10_000) {
      const seen = consumed.get(name) ?? 0;
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const found = deliveries.filter((d) => d.path === `/push/${name}`);
        if (found.length > seen) {
          consumed.set(name, seen + 1);
          return found[seen]!;
        }
        if (Date.now() > deadline) throw new Error(`no push delivered to ${name}`);
        await new Promise<void>((resolve) => {
          waiters.push(resolve);
          setTimeout(resolve, 100);
        });
      }
    },
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  });
}

