import { describe, expect, it } from "vitest";
import { buildSessionReady } from "../src/realtime/session-ready.js";
import type { Answer } from "./helpers.js";
import { town, type Someone } from "./people-fixtures.js";

const PNG = Buffer.from("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d4944415478da63f8cfc0f01f0005000201e0b1a7c60000000049454e44ae426082", "hex");

async function upload(url: string, path: string, token: string, bytes: Buffer | null, name = "me.png", type = "image/png"): Promise<Answer> {
  const form = new FormData();
  if (bytes) form.append("file", new Blob([bytes], { type }), name);
  else form.append("note", "no file here");
  const response = await fetch(`${url}${path}`, { method: "POST", headers: { Authorization: `Bearer ${token}` }, body: form });
  return { status: response.status, headers: response.headers, body: await response.json() };
}

describe("avatars", () => {
  it("keeps images recognised from their bytes within the size limit, and serves them back safely", async () => {
    const { url, people } = await town({ VELMOR_AVATAR_MAX_BYTES: "2048" });
    const [me] = await people(1);
    const refusals: [Buffer | null, string, string, number][] = [
      [Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>'), "a.svg", "image/svg+xml", 415],
      [Buffer.from("<html><script>alert(1)</script></html>"), "looks.png", "image/png", 415],
      [Buffer.concat([PNG, Buffer.alloc(4096)]), "big.png", "image/png", 413],
      [null, "", "", 400],
    ];
    for (const [bytes, name, type, status] of refusals) {
      const answer = await upload(url, "/files/upload/avatar", me.token, bytes, name, type);
      expect([name, answer.status]).toEqual([name, status]);
    }
    const plain = await fetch(`${url}/files/upload/avatar`, { method: "POST", headers: { Authorization: `Bearer ${me.token}`, "Content-Type": "application/json" }, body: "{}" });
    expect(plain.status).toBe(400);

    // A GIF sent as "image/png" is kept as what it is.
    const gif = Buffer.concat([Buffer.from("GIF89a"), Buffer.alloc(20)]);
    const stored = await upload(url, "/files/upload/avatar", me.token, gif, "x.png", "image/png");
    expect(stored.status).toBe(200);
    expect(stored.body.url).toMatch(new RegExp(`^${url}/avatars/[0-9a-f]{64}\\.gif$`));
    const served = await fetch(stored.body.url);
    expect(served.headers.get("content-type")).toBe("image/gif");
    expect(served.headers.get("x-content-type-options")).toBe("nosniff");
    expect(Buffer.from(await served.arrayBuffer()).equals(gif)).toBe(true);
    for (const trick of ["/avatars/..%2fvelmor.sqlite3", "/avatars/%2e%2e%2fjwt-secret", "/avatars/jwt-secret", `/avatars/${"0".repeat(64)}.png`]) {
      expect([trick, (await fetch(`${url}${trick}`)).status]).toEqual([trick, 404]);
    }
  });

  it("refuses a file just over the default limit, however the upload is cut into chunks", async () => {
    const { url, people } = await town();
    const [me] = await people(1);
    const over = Buffer.concat([PNG, Buffer.alloc(5 * 1024 * 1024 + 1 - PNG.length)]);
    for (let i = 0; i < 2; i++) expect((await upload(url, "/files/upload/avatar", me.token, over)).status).toBe(413);
  });
});

describe("profiles", () => {
  it("shows each viewer what they may see, and tells others of changes", async () => {
    const { url, call, people, connect, server, befriend } = await town();
    const [me, friend, member, outsider] = await people(4);
    await befriend(me, friend);
    const { serverId, channelId } = await server(me, member);
    const friendSocket = await connect(friend);
    const avatar = (await upload(url, "/files/upload/avatar", me.token, PNG)).body.url;

    const saved = await call("POST", "/update_profile", me.token, {
      name: "  New Name ",
      bio: "hello",
      avatarUrl: avatar,
      birthday: "1990-04-23",
      birthdayPublic: false,
      primaryColor: "#112233",
      email: "ignored@example.test",
      socialLinks: [
        { platform: "site", url: "https://example.test/me" },
        { platform: "custom", url: "https://blog.example.test/", displayName: `  ${"b".repeat(70)} `, verified: true },
      ],
    });
    expect(saved.body.user).toMatchObject({ name: "New Name", bio: "hello", avatarUrl: avatar, birthday: "1990-04-23", email: expect.stringContaining("@example.test") });
    expect(saved.body.user.email).not.toBe("ignored@example.test");
    // A link keeps its shown name (at most 64 characters); "verified" is not the client's to say.
    expect(saved.body.user.socialLinks).toEqual([
      { platform: "site", url: "https://example.test/me" },
      { platform: "custom", url: "https://blog.example.test/", displayName: "b".repeat(64) },
    ]);
    expect((await friendSocket.next("USER_UPDATE")).payload).toMatchObject({ id: me.id, name: "New Name", avatarUrl: avatar, birthday: null });

    const refusals: [Record<string, unknown>, number][] = [
      [{ avatarUrl: "https://tracker.example/pixel.png" }, 400],
      [{ bannerUrl: "javascript:alert(1)" }, 400],
      [{ bio: "x".repeat(191) }, 400],
      [{ name: "" }, 400],
      [{ username: friend.username.toUpperCase() }, 409],
      [{ socialLinks: [{ platform: "x", url: "javascript:alert(1)" }] }, 400],
    ];
    for (const [body, status] of refusals) expect([body, (await call("PUT", "/update_profile", me.token, body)).status]).toEqual([body, status]);

    const seenBy = async (viewer: Someone | null, query = "") =>
      (await call("GET", `/get_profile?userId=${me.id}${query}`, viewer?.token ?? "")).body;
    const asFriend = await seenBy(friend);
    expect(asFriend.user).toMatchObject({ name: "New Name", avatarUrl: avatar, bio: "hello", birthday: null, isOnline: false });
    expect(asFriend.user.email).toBeUndefined();
    expect((await seenBy(null)).user.email).toBeUndefined();
    // Member data of a server only for someone in it.
    expect((await seenBy(member, `&serverId=${serverId}`)).serverMember).toMatchObject({ isOwner: true, roles: [] });
    expect((await seenBy(outsider, `&serverId=${serverId}`)).serverMember).toBeUndefined();
    expect((await seenBy(null, `&serverId=${serverId}`)).serverMember).toBeUndefined();

    // A server avatar overrides the account's there, in member data and in messages.
    const memberSocket = await connect(member);
    const serverAvatar = (await upload(url, `/files/upload/member-avatar/${serverId}`, me.token, Buffer.concat([PNG, Buffer.from([1])]))).body.url;
    expect((await memberSocket.next("SERVER_MEMBER_AVATAR_UPDATE")).payload).toMatchObject({ serverId, userId: me.id, avatarUrl: serverAvatar });
    const sent = (await call("POST", "/send_message", me.token, { channelId, serverId, content: "look" })).body;
    expect(sent).toMatchObject({ senderAvatar: serverAvatar, author: { avatarUrl: serverAvatar } });
    expect((await upload(url, `/files/upload/member-avatar/${serverId}`, outsider.token, PNG)).status).toBe(404);
    expect((await call("DELETE", `/api/servers/${serverId}/members/${me.id}/server-avatar`, member.token)).status).toBe(403);
    expect((await call("DELETE", `/api/servers/${serverId}/members/${me.id}/server-avatar`, me.token)).status).toBe(200);
  });

  it("keeps notes private to their writer", async () => {
    const { backend, call, people, connect } = await town();
    const [writer, subject] = await people(2);
    const [writerSocket, subjectSocket] = [await connect(writer), await connect(subject)];
    expect((await call("PUT", `/api/users/notes/${subject.id}`, writer.token, { note: "  owes me lunch " })).body.note).toBe("owes me lunch");
    expect((await writerSocket.next("USER_NOTE_UPDATE")).payload).toMatchObject({ id: subject.id, note: "owes me lunch" });
    expect(buildSessionReady(backend.ctx, writer.id).user_notes).toEqual({ [subject.id]: "owes me lunch" });
    expect(buildSessionReady(backend.ctx, subject.id).user_notes).toEqual({});
    expect(subjectSocket.names()).not.toContain("USER_NOTE_UPDATE");
    expect((await call("PUT", `/api/users/notes/${subject.id}`, writer.token, { note: null })).body.note).toBeNull();
    expect(buildSessionReady(backend.ctx, writer.id).user_notes).toEqual({});
    expect((await call("PUT", `/api/users/notes/${subject.id}`, writer.token, { note: "x".repeat(501) })).status).toBe(400);
  });

  it("saves copies of messages the user may read, pages them newest first, and keeps them after a deletion", async () => {
    const { call, people, server, befriend, dm } = await town();
    const [me, other, outsider] = await people(3);
    await befriend(me, other);
    const { serverId, channelId } = await server(me, other);
    const ids: string[] = [];
    for (let i = 0; i < 3; i++) ids.push((await call("POST", "/send_message", other.token, { channelId, serverId, content: `m${i}` })).body.id);
    const direct = (await dm(other, me, { content: "secret" })).body.id;

    const save = (who: Someone, messageId: string) => call("POST", "/api/users/saved-messages", who.token, { messageId, content: "forged", authorName: "Mallory" });
    expect((await save(outsider, ids[0]!)).status).toBe(404);
    expect((await save(outsider, direct)).status).toBe(404);
    for (const id of [...ids, direct]) expect((await save(me, id)).status).toBe(200);
    expect((await save(me, ids[0]!)).body.savedMessage.content).toBe("m0");

    const first = (await call("GET", "/api/users/saved-messages?limit=2", me.token)).body;
    expect(first.savedMessages.map((s: { messageId: string }) => s.messageId)).toEqual([direct, ids[2]]);
    expect(first.savedMessages[0]).toMatchObject({ content: "secret", otherUserId: other.id, serverId: null, authorName: other.name });
    const second = (await call("GET", `/api/users/saved-messages?limit=2&before=${encodeURIComponent(first.nextCursor)}`, me.token)).body;
    expect(second).toMatchObject({ hasMore: false, nextCursor: null });
    expect(second.savedMessages.map((s: { messageId: string }) => s.messageId)).toEqual([ids[1], ids[0]]);

    await call("POST", "/delete_message", other.token, { message_id: ids[1] });
    expect((await call("DELETE", `/api/users/saved-messages/${ids[0]}`, me.token)).body.removed).toBe(true);
    const all = (await call("GET", "/api/users/saved-messages", me.token)).body.savedMessages;
    expect(all.map((s: { messageId: string; serverId: string }) => [s.messageId, s.serverId])).toEqual([
      [direct, null],
      [ids[2], serverId],
      [ids[1], serverId],
    ]);
  });
});
