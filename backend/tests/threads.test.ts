// Threads started from channel messages: the title rules, one thread per message, the thread link
// in history and the event to the channel's readers.
import { describe, expect, it } from "vitest";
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
