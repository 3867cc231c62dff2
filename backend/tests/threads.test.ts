// Threads started from channel messages: the title rules, one thread per message, the thread link
// in history and the event to the channel's readers.
import { describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { community } from "./server-fixtures.js";

describe("threads from messages", () => {
  it("store one post per message with a trimmed title of 1 to 100 characters, and link it in history", async () => {
    const { call, events, owner, members, serverId, generalId } = await community(1);
    const said = (await call("POST", "/send_message", members[0]!.token, { channelId: generalId, serverId, content: "Start here" })).body;
    const path = `/api/threads/${serverId}/${generalId}/messages/${said.id}/thread`;
    events.clear();

    for (const title of ["", "   ", "x".repeat(101), 42]) {
      const refused = await call("POST", path, owner.token, { title });
      expect(refused.status, JSON.stringify(title)).toBe(400);
    }
    expect(events.sent).toEqual([]);

    const made = await call("POST", path, owner.token, { title: `  ${"y".repeat(100)}  ` });
    expect(made.status).toBe(200);
    expect(made.body.post).toMatchObject({ title: "y".repeat(100), channelId: generalId, serverId, sourceMessageId: said.id, replyCount: 0, content: "Start here" });
    expect(events.recipients("message:thread_attached")).toEqual([owner.id, members[0]!.id].sort());
    expect(events.named("message:thread_attached")[0]!.payload).toMatchObject({
      channelId: generalId,
      messageId: said.id,
      threadInfo: { postId: made.body.post.id, title: "y".repeat(100), replyCount: 0 },
    });

    const again = await call("POST", path, owner.token, { title: "Second" });
    expect(again.status).toBe(409);

    const history = await call("GET", `/api/messages/${generalId}`, members[0]!.token);
    const row = history.body.messages.find((message: { id: string }) => message.id === said.id);
    expect(row.threadInfo).toEqual({ postId: made.body.post.id, title: "y".repeat(100), replyCount: 0 });
  });

  it("refuse a message of another channel or server, and an unknown message", async () => {
    const { call, owner, serverId, generalId } = await community(0);
    const other = (await call("POST", "/create_channel", owner.token, { serverId, name: "other", type: "text" })).body;
    const otherId: string = other.channel?.id ?? other.id;
    const said = (await call("POST", "/send_message", owner.token, { channelId: otherId, serverId, content: "Elsewhere" })).body;
    const table: [string, number][] = [
      [`/api/threads/${serverId}/${generalId}/messages/${said.id}/thread`, 404],
      [`/api/threads/${serverId}/${generalId}/messages/nothing-here/thread`, 404],
      [`/api/threads/not-this-server/${otherId}/messages/${said.id}/thread`, 404],
    ];
    for (const [path, status] of table) expect((await call("POST", path, owner.token, { title: "T" })).status, path).toBe(status);
  });
});

const gif = () => {
  const bytes = Buffer.from("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==", "base64");
  return bytes;
};

/** A server with a forum channel where everyone may post; the owner moderates. */
async function forum(memberCount: number) {
  const c = await community(memberCount);
  const everyone = (await c.call("GET", `/servers/${c.serverId}/roles`, c.owner.token)).body;
  const roles: { id: string; permissions: string | number }[] = everyone.roles ?? everyone;
  const base = BigInt(roles.find((r) => r.id === "@everyone")!.permissions);
  const put = await c.call("PUT", `/servers/${c.serverId}/roles/@everyone`, c.owner.token, { permissions: Number(base | PERMISSIONS.CREATE_THREADS) });
  expect(put.status).toBe(200);
  const made = (await c.call("POST", "/create_channel", c.owner.token, { serverId: c.serverId, name: "help", type: "threads" })).body;
  const forumId: string = made.channel?.id ?? made.id;
  const p = `/api/threads/${c.serverId}/${forumId}`;
  c.events.clear();
  return { ...c, forumId, p };
}

async function uploadTo(url: string, route: string, token: string) {
  const form = new FormData();
  form.append("file", new Blob([gif()], { type: "image/gif" }), "cat.gif");
  const response = await fetch(`${url}${route}`, { method: "POST", headers: { Authorization: `Bearer ${token}` }, body: form });
  return (await response.json()) as { url: string };
}

describe("forum posts", () => {
  it("store posts with their opening message, replies out of the channel history, and per-reader fields in events", async () => {
    const { call, events, owner, members, serverId, forumId, p, url } = await forum(1);
    const member = members[0]!;
    for (const title of ["", "  ", "x".repeat(101)]) expect((await call("POST", `${p}/posts`, member.token, { title })).status).toBe(400);

    const file = await uploadTo(url, `/files/upload/channel/${serverId}/${forumId}`, member.token);
    const made = await call("POST", `${p}/posts`, member.token, { title: ` ${"t".repeat(100)} `, content: "Broken", attachmentIds: [file.url] });
    expect(made.status).toBe(200);
    const post = made.body.post;
    expect(post).toMatchObject({ title: "t".repeat(100), excerpt: "Broken", categoryId: "", isFollowing: true, rootMessageId: made.body.rootMessage.id, previewImages: [file.url] });
    expect(made.body.rootMessage).toMatchObject({ threadPostId: post.id, content: "Broken" });
    expect(events.recipients("THREAD_POST_CREATE")).toEqual([owner.id, member.id].sort());
    const forOwner = events.named("THREAD_POST_CREATE").find((s) => s.userId === owner.id)!.payload;
    expect(forOwner).toMatchObject({ id: post.id, channelId: forumId, isFollowing: false, lastReadAt: null, isUnread: false });

    // The owner reads, then the member replies: the post is unread for the owner only.
    await call("POST", `${p}/posts/${post.id}/read`, owner.token);
    expect(events.named("THREAD_POST_READ_UPDATE").map((s) => s.userId)).toEqual([owner.id]);
    events.clear();
    const reply = await call("POST", `${p}/posts/${post.id}/messages`, member.token, { content: "Any idea?" });
    expect(reply.body.message).toMatchObject({ threadPostId: post.id, content: "Any idea?" });
    expect(events.recipients("MESSAGE_CREATE")).toEqual([owner.id, member.id].sort());
    const update = events.named("THREAD_POST_UPDATE").find((s) => s.userId === owner.id)!.payload;
    expect(update).toMatchObject({ replyCount: 1, isUnread: true, lastReply: { id: reply.body.message.id } });
    expect(update.createdAt).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);

    const history = await call("GET", `/api/messages/${forumId}`, owner.token);
    expect(history.body.messages).toEqual([]);
    const detail = await call("GET", `${p}/posts/${post.id}`, owner.token);
    expect(detail.body.messages.map((m: { content: string }) => m.content)).toEqual(["Broken", "Any idea?"]);
    const after = await call("GET", `${p}/posts/${post.id}/messages?after=${made.body.rootMessage.id}`, owner.token);
    expect(after.body).toMatchObject({ hasMore: false, nextAfter: reply.body.message.id });
    expect(after.body.messages.map((m: { id: string }) => m.id)).toEqual([reply.body.message.id]);

    // Deleting the post takes its messages along and names them.
    events.clear();
    expect((await call("DELETE", `${p}/posts/${post.id}`, member.token)).status).toBe(200);
    expect(events.named("THREAD_POST_DELETE")[0]!.payload).toMatchObject({ postId: post.id, channelId: forumId, messageIds: [made.body.rootMessage.id, reply.body.message.id] });
    expect((await call("GET", `${p}/posts/${post.id}`, owner.token)).status).toBe(404);
  });

  it("refuse files of another channel and replies to locked or closed posts", async () => {
    const { call, members, owner, serverId, generalId, p, url } = await forum(1);
    const member = members[0]!;
    const post = (await call("POST", `${p}/posts`, member.token, { title: "Q" })).body.post;
    const inGeneral = await uploadTo(url, `/files/upload/channel/${serverId}/${generalId}`, member.token);
    const foreign = await call("POST", `${p}/posts`, member.token, { title: "Q2", attachmentIds: [inGeneral.url] });
    expect(foreign.status).toBe(400);
    const outside = await call("POST", `${p}/posts/${post.id}/messages`, member.token, { content: "x", attachmentIds: ["https://example.test/a.png"] });
    expect(outside.status).toBe(400);

    await call("POST", `${p}/posts/${post.id}/lock`, owner.token);
    expect((await call("POST", `${p}/posts/${post.id}/messages`, member.token, { content: "hi" })).status).toBe(403);
    await call("POST", `${p}/posts/${post.id}/lock`, owner.token);
    expect((await call("POST", `${p}/posts/${post.id}/messages`, member.token, { content: "hi" })).status).toBe(200);
    await call("POST", `${p}/posts/${post.id}/close`, member.token);
    expect((await call("POST", `${p}/posts/${post.id}/messages`, owner.token, { content: "hi" })).status).toBe(403);
  });

  it("let the author reopen only what the author closed; a moderator reopens anything", async () => {
    const { call, members, owner, p } = await forum(1);
    const author = members[0]!;
    const table: [closer: "author" | "mod", reopener: "author" | "mod", status: number][] = [
      ["author", "author", 200],
      ["mod", "author", 403],
      ["mod", "mod", 200],
      ["author", "mod", 200],
    ];
    for (const [closer, reopener, status] of table) {
      const post = (await call("POST", `${p}/posts`, author.token, { title: `${closer}-${reopener}` })).body.post;
      const closed = await call("POST", `${p}/posts/${post.id}/close`, (closer === "author" ? author : owner).token);
      expect(closed.body).toMatchObject({ isClosed: true, closedBy: closer === "author" ? author.id : owner.id });
      const reopened = await call("POST", `${p}/posts/${post.id}/reopen`, (reopener === "author" ? author : owner).token);
      expect(reopened.status, `${closer} closed, ${reopener} reopens`).toBe(status);
    }
  });

  it("filter listings by state and category, keep pinned posts apart, and unfile posts of a deleted category", async () => {
    const { call, events, members, owner, serverId, p } = await forum(1);
    const member = members[0]!;
    const bugs = (await call("POST", `/api/threads/${serverId}/categories`, owner.token, { name: " Bugs ", description: "Broken things" })).body.category;
    expect(bugs).toMatchObject({ name: "Bugs", isActive: true, position: 0, serverId });
    expect(events.named("THREAD_CATEGORY_CREATE")[0]!.userId).toBe(`server:${serverId}`);
    const a = (await call("POST", `${p}/posts`, member.token, { title: "A", categoryId: bugs.id })).body.post;
    const b = (await call("POST", `${p}/posts`, member.token, { title: "B" })).body.post;
    const c = (await call("POST", `${p}/posts`, member.token, { title: "C" })).body.post;
    await call("POST", `${p}/posts/${b.id}/close`, member.token);
    await call("POST", `${p}/posts/${c.id}/pin`, owner.token);
    const titles = (list: { title: string }[]) => list.map((x) => x.title);

    const all = (await call("GET", `${p}/posts`, member.token)).body;
    expect([titles(all.posts), titles(all.pinned), all.total]).toEqual([["B", "A"], ["C"], 3]);
    const open = (await call("GET", `${p}/posts?state=open`, member.token)).body;
    expect([titles(open.posts), titles(open.pinned), open.total]).toEqual([["A"], ["C"], 2]);
    const filed = (await call("GET", `${p}/posts?category=${bugs.id}`, member.token)).body;
    expect([titles(filed.posts), filed.total]).toEqual([["A"], 1]);
    const paged = (await call("GET", `${p}/posts?limit=1`, member.token)).body;
    expect([titles(paged.posts), paged.nextCursor]).toEqual([["B"], "1"]);
    const next = (await call("GET", `${p}/posts?limit=1&cursor=1`, member.token)).body;
    expect([titles(next.posts), next.pinned, next.nextCursor]).toEqual([["A"], [], null]);

    const retired = await call("PATCH", `/api/threads/${serverId}/categories/${bugs.id}`, owner.token, { isActive: false });
    expect(retired.body.category.isActive).toBe(false);
    expect((await call("DELETE", `/api/threads/${serverId}/categories/${bugs.id}`, owner.token)).status).toBe(200);
    const after = (await call("GET", `${p}/posts/${a.id}`, member.token)).body.post;
    expect(after.categoryId).toBe("");
  });

  it("file replies and mentions in a post in the inbox with the post, never for the sender", async () => {
    const { call, owner, members, p } = await forum(2);
    const [author, helper] = members as [(typeof members)[number], (typeof members)[number]];
    const made = (await call("POST", `${p}/posts`, author.token, { title: "Stuck", content: "It will not start" })).body;
    const postId: string = made.post.id;
    const inbox = async (who: { token: string }) =>
      (await call("GET", "/api/notifications", who.token)).body.notifications as { type: string; threadId: string | null; messageId: string }[];

    const reply = (await call("POST", `${p}/posts/${postId}/messages`, helper.token, { content: "Try again", replyToId: made.rootMessage.id })).body.message;
    const mention = (await call("POST", `${p}/posts/${postId}/messages`, helper.token, { content: `<@${owner.id}> have a look` })).body.message;
    expect(mention.mentions).toEqual([expect.objectContaining({ id: owner.id })]);
    expect(await inbox(author)).toEqual([expect.objectContaining({ type: "message_reply", threadId: postId, messageId: reply.id })]);
    expect(await inbox(owner)).toEqual([expect.objectContaining({ type: "message_mention", threadId: postId, messageId: mention.id })]);
    await call("POST", `${p}/posts/${postId}/messages`, helper.token, { content: "Me again", replyToId: reply.id });
    expect(await inbox(helper)).toEqual([]);
  });
});
