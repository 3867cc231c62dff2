// Uploads: who may upload where, the type recognised from the bytes (not the client's word), the
// size cap while streaming, and how stored files are served back (type, nosniff, disposition,
// CORS for the app's origins, ranges). No request can reach a path the server did not choose.
import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { community, type Person } from "./server-fixtures.js";

const APP_ORIGIN = "http://127.0.0.1:4500";

/** A GIF whose header says 3 × 2 pixels. */
function gif(): Buffer {
  const bytes = Buffer.from("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==", "base64");
  bytes.writeUInt16LE(3, 6);
  bytes.writeUInt16LE(2, 8);
  return bytes;
}

const FILES = {
  gif: gif(),
  html: Buffer.from("<!doctype html><html><script>alert(document.cookie)</script></html>"),
  svg: Buffer.from('<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"><rect width="4" height="4"/></svg>'),
  binary: Buffer.from([0x00, 0x01, 0x02, 0x03, 0xfe, 0xff, 0x00, 0x10, 0x20]),
  pdf: Buffer.from("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n"),
};

interface UploadOptions {
  name?: string;
  claimedType?: string;
  field?: string;
}

async function upload(url: string, route: string, who: Person, bytes: Buffer, options: UploadOptions = {}) {
  const form = new FormData();
  form.append(options.field ?? "file", new Blob([bytes], { type: options.claimedType ?? "application/octet-stream" }), options.name ?? "file.bin");
  const response = await fetch(`${url}${route}`, { method: "POST", headers: { Authorization: `Bearer ${who.token}` }, body: form });
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  return { status: response.status, body: (await response.json()) as any };
}

const fetchFile = (fileUrl: string, headers: Record<string, string> = {}) => fetch(fileUrl, { headers });

/** Every file under the data folder's uploads, relative to it. */
function storedFiles(dataDir: string): string[] {
  const root = path.join(dataDir, "uploads");
  return (fs.readdirSync(root, { recursive: true }) as string[]).filter((entry) => fs.statSync(path.join(root, entry)).isFile()).sort();
}

describe("uploads", () => {
  it("keep the type the bytes show and serve each file with safe headers and the app's CORS", async () => {
    const { url, owner, members, serverId, generalId, backend } = await community(1);
    const member = members[0]!;
    const route = `/files/upload/channel/${serverId}/${generalId}`;

    const picture = await upload(url, route, member, FILES.gif, { name: "../../cat.gif", claimedType: "image/gif" });
    expect(picture.status).toBe(200);
    expect(picture.body).toMatchObject({ success: true, contentType: "image/gif", size: FILES.gif.length, width: 3, height: 2, filename: "cat.gif" });
    expect(picture.body.url).toMatch(new RegExp(`^${url}/files/channels/[A-Za-z0-9_-]{22}\\.gif$`));

    const served = await fetchFile(picture.body.url, { Origin: APP_ORIGIN });
    expect(served.status).toBe(200);
    expect(Buffer.from(await served.arrayBuffer())).toEqual(FILES.gif);
    expect(Object.fromEntries(served.headers)).toMatchObject({
      "content-type": "image/gif",
      "x-content-type-options": "nosniff",
      "access-control-allow-origin": APP_ORIGIN,
      "cross-origin-resource-policy": "cross-origin",
    });
    expect(served.headers.get("content-disposition")).toMatch(/^inline; filename="cat.gif"/);
    expect((await fetchFile(picture.body.url, { Origin: "http://evil.example" })).headers.get("access-control-allow-origin")).toBeNull();
    const part = await fetchFile(picture.body.url, { Range: "bytes=0-5" });
    expect(part.status).toBe(206);
    expect(Buffer.from(await part.arrayBuffer()).toString("latin1")).toBe("GIF89a");

    // The client's name and type are not believed: a page claiming to be a PNG is plain text,
    // downloaded, never rendered; an SVG is a picture that can run nothing when opened.
    const page = await upload(url, route, member, FILES.html, { name: "photo.png", claimedType: "image/png" });
    expect(page.body).toMatchObject({ contentType: "text/plain", filename: "photo.png" });
    expect(page.body.url).toMatch(/\.txt$/);
    const pageServed = await fetchFile(page.body.url);
    expect(pageServed.headers.get("content-type")).toBe("text/plain; charset=utf-8");
    expect(pageServed.headers.get("content-disposition")).toMatch(/^attachment; filename="photo.png"/);
    const drawing = await upload(url, route, owner, FILES.svg, { name: "logo.svg" });
    expect(drawing.body.contentType).toBe("image/svg+xml");
    const drawingServed = await fetchFile(drawing.body.url);
    expect(drawingServed.headers.get("content-security-policy")).toContain("sandbox");
    expect(drawingServed.headers.get("content-type")).toBe("image/svg+xml");
    const pdf = await upload(url, route, member, FILES.pdf, { name: "r\u202Egnp.pdf" });
    expect(pdf.body).toMatchObject({ contentType: "application/pdf", filename: "rgnp.pdf" });
    expect((await fetchFile(pdf.body.url)).headers.get("content-disposition")).toMatch(/^attachment;/);

    // Only the server's random names are on disk, all inside the uploads folder.
    expect(storedFiles(backend.ctx.config.dataDir).every((entry) => /^channels\/[A-Za-z0-9_-]{22}\.(gif|txt|svg|pdf)$/.test(entry))).toBe(true);
    expect(storedFiles(backend.ctx.config.dataDir)).toHaveLength(4);
  });

  it("refuse by right, type and size before anything is kept", async () => {
    const { url, call, owner, members, outsider, serverId, generalId, backend } = await community(1, {
      VELMOR_UPLOAD_MAX_BYTES: "1KiB",
      VELMOR_UPLOAD_TYPES: "image/*,text/plain",
    });
    const member = members[0]!;
    const route = `/files/upload/channel/${serverId}/${generalId}`;
    const other = await call("POST", "/create_server", outsider.token, { name: "Elsewhere" });
    const otherChannel = other.body.server_ready.channels[0].id as string;

    const refusals: [string, Person, Buffer, number, string][] = [
      [route, outsider, FILES.gif, 404, "CHANNEL_NOT_FOUND"],
      [`/files/upload/channel/${serverId}/${otherChannel}`, member, FILES.gif, 404, "CHANNEL_NOT_FOUND"],
      [`/files/upload/channel/${other.body.server_id}/${generalId}`, owner, FILES.gif, 404, "CHANNEL_NOT_FOUND"],
      [route, member, FILES.binary, 415, "UNSUPPORTED_FILE_TYPE"],
      [route, member, FILES.pdf, 415, "UNSUPPORTED_FILE_TYPE"],
      [route, member, Buffer.alloc(0), 400, "EMPTY_FILE"],
      [route, member, Buffer.alloc(1025, "a"), 413, "FILE_TOO_LARGE"],
      [route, member, Buffer.alloc(200 * 1024, "a"), 413, "FILE_TOO_LARGE"],
      [`/files/upload/server-icon/${serverId}`, member, FILES.gif, 403, "MISSING_PERMISSIONS"],
      [`/files/upload/server-banner/${serverId}`, owner, FILES.svg, 415, "UNSUPPORTED_FILE_TYPE"],
      [`/files/upload/dm/${member.id}`, member, FILES.gif, 400, "CANNOT_TARGET_SELF"],
      [`/files/upload/dm/nobody`, member, FILES.gif, 404, "USER_NOT_FOUND"],
      // Files go only where a message may: not to someone who takes messages from friends only.
      [`/files/upload/dm/${owner.id}`, member, FILES.gif, 403, "DM_PRIVACY"],
    ];
    for (const [path, who, bytes, status, error] of refusals) {
      const answer = await upload(url, path, who, bytes);
      expect([answer.status, answer.body.error], `${path} ${bytes.length}`).toEqual([status, error]);
      expect(typeof answer.body.message).toBe("string");
    }
    expect((await upload(url, route, member, Buffer.alloc(1025, "a"))).body.message).toBe("The file is larger than the 1 KB limit.");

    // Without the right to attach files in the channel, nothing is read.
    await call("PUT", `/channels/${generalId}/permissions/role/@everyone`, owner.token, { deny: String(PERMISSIONS.ATTACH_FILES) });
    expect((await upload(url, route, member, FILES.gif)).status).toBe(403);
    const json = await fetch(`${url}${route}`, {
      method: "POST",
      headers: { Authorization: `Bearer ${owner.token}`, "Content-Type": "application/json" },
      body: "{}",
    });
    expect(((await json.json()) as { error: string }).error).toBe("NO_FILE");
    expect(storedFiles(backend.ctx.config.dataDir)).toEqual([]);
    expect(backend.db.prepare("SELECT COUNT(*) AS n FROM uploads").get()).toEqual({ n: 0 });

    // What is allowed still goes through: a server icon for the owner, a file for a direct message.
    const icon = await upload(url, `/files/upload/server-icon/${serverId}`, owner, FILES.gif);
    expect(icon.body.url).toMatch(/\/files\/servers\/[A-Za-z0-9_-]{22}\.gif$/);
    expect((await call("POST", "/update_server", owner.token, { server_id: serverId, icon: icon.body.url })).body.server.icon).toBe(icon.body.url);
    await call("PUT", "/api/notifications/preferences", owner.token, { dmPrivacy: "server_members" });
    expect((await upload(url, `/files/upload/dm/${owner.id}`, member, FILES.gif)).body.url).toMatch(/\/files\/dm\//);
    // A block stops them again.
    await call("POST", "/friends/block", owner.token, { userId: member.id });
    expect((await upload(url, `/files/upload/dm/${owner.id}`, member, FILES.gif)).body.error).toBe("BLOCKED_BY_RECEIVER");
  });

  it("serve nothing but stored files by the name the server gave them", async () => {
    const { url, members, serverId, generalId } = await community(1);
    const stored = await upload(url, `/files/upload/channel/${serverId}/${generalId}`, members[0]!, FILES.gif);
    const name = (stored.body.url as string).split("/").pop()!;
    const tricks = [
      `/files/channels/..%2F..%2Fvelmor.sqlite3`,
      `/files/channels/..%2Fjwt-secret`,
      `/files/channels/%2E%2E/velmor.sqlite3`,
      `/files/dm/${name}`,
      `/files/other/${name}`,
      `/files/channels/${name.replace(/\.gif$/, ".txt")}`,
      `/files/channels/.incoming-${name}`,
      `/files/channels/${name}%00.txt`,
    ];
    for (const trick of tricks) {
      const answer = await fetch(`${url}${trick}`);
      expect(answer.status, trick).toBe(404);
    }
    expect((await fetch(`${url}/files/channels/${name}`)).status).toBe(200);
  });

  it("describe a message's attachment from the upload it links, and only uploads of this server", async () => {
    const { url, call, members, serverId, generalId } = await community(1);
    const member = members[0]!;
    const stored = await upload(url, `/files/upload/channel/${serverId}/${generalId}`, member, FILES.gif, { name: "cat.gif" });
    const stranger = (stored.body.url as string).replace(url, "http://files.example");
    const sent = await call("POST", "/send_message", member.token, { channelId: generalId, serverId, content: "", attachmentIds: [stored.body.url, stranger] });
    expect(sent.status).toBe(200);
    const [mine, theirs] = (await call("GET", `/api/messages/${generalId}?limit=1`, member.token)).body.messages[0].attachments;
    expect(mine).toEqual({ url: stored.body.url, filename: "cat.gif", size: FILES.gif.length, contentType: "image/gif", fileType: "image/gif", width: 3, height: 2 });
    expect(theirs).toMatchObject({ url: stranger, size: 0 });
  });

  it("refuse another user's upload as an attachment, in a channel and in a direct message, storing nothing", async () => {
    const { url, call, owner, members, serverId, generalId } = await community(1);
    const member = members[0]!;
    const theirs = await upload(url, `/files/upload/channel/${serverId}/${generalId}`, owner, FILES.gif, { name: "owner.gif" });
    const before = (await call("GET", `/api/messages/${generalId}`, member.token)).body.messages.length;
    const inChannel = await call("POST", "/send_message", member.token, { channelId: generalId, serverId, content: "mine now", attachmentIds: [theirs.body.url] });
    expect(inChannel.status).toBe(403);
    expect(inChannel.body.error).toBe("FOREIGN_ATTACHMENT");
    const direct = await call("POST", "/send_message", member.token, { isDirect: true, receiverId: owner.id, content: "mine now", attachmentIds: [theirs.body.url] });
    expect(direct.status).toBe(403);
    expect((await call("GET", `/api/messages/${generalId}`, member.token)).body.messages).toHaveLength(before);
    // The uploader may attach it.
    expect((await call("POST", "/send_message", owner.token, { channelId: generalId, serverId, content: "", attachmentIds: [theirs.body.url] })).status).toBe(200);
  });
});

describe("signed file links", () => {
  it("signs a file only for those who may read its channel, and serves a link only while its token is good", async () => {
    const { url, call, owner, members, outsider, serverId, generalId } = await community(2);
    const [reader, hidden] = members as [Person, Person];
    const made = await call("POST", "/create_channel", owner.token, { serverId, name: "work", type: "tasks" });
    const channelId: string = made.body.channel.id;
    await call("PUT", `/channels/${channelId}/permissions/user/${hidden.id}`, owner.token, { allow: 0, deny: String(PERMISSIONS.VIEW_CHANNELS) });
    const stored = await upload(url, `/files/upload/channel/${serverId}/${channelId}`, owner, FILES.gif, { name: "a.gif" });
    expect(stored.status).toBe(200);
    const key = new URL(stored.body.url).pathname.replace(/^\/files\//, "");
    expect(key).toMatch(/^channels\//);
    const sign = (who: Person) => call("GET", `/files/sign/${encodeURIComponent(key)}`, who.token);

    for (const who of [hidden, outsider]) expect((await sign(who)).status).toBe(404);
    expect((await call("GET", "/files/sign/servers%2Fnothing.png", owner.token)).status).toBe(404);
    const signed = await sign(reader);
    expect(signed.status).toBe(200);
    expect(signed.body.expiresIn).toBe(3600);
    const link = new URL(signed.body.url);
    expect(link.searchParams.get("token")).toBeTruthy();
    expect(Number(link.searchParams.get("expires"))).toBeGreaterThan(Date.now() / 1000 + 3500);
    expect((await fetch(link)).status).toBe(200);

    const forged = new URL(link);
    forged.searchParams.set("expires", String(Number(link.searchParams.get("expires")) + 60));
    expect((await fetch(forged)).status).toBe(403);
    const truncated = new URL(link);
    truncated.searchParams.set("token", "x");
    expect((await fetch(truncated)).status).toBe(403);
    // The plain address still serves (pages show stored files with plain elements).
    expect((await fetch(stored.body.url)).status).toBe(200);
    expect(generalId).toBeTruthy();
  });
});
