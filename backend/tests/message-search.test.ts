// Message search: the words over the full-text index kept in step with sends, edits and deletes;
// every filter (and its exclusion); the channels the caller may read and nothing else; the caller's
// own conversation; the orders and the total.
import { describe, expect, it } from "vitest";
import { town } from "./people-fixtures.js";
import { community, type Person } from "./server-fixtures.js";

type Row = { id: string; content: string; channelId: string };

describe("message search", () => {
  it("finds words in readable channels with every filter, and follows edits and deletes", async () => {
    const c = await community(1);
    const { call, owner, serverId, generalId } = c;
    const anna = c.members[0]!;
    const send = async (who: Person, content: string, channelId = generalId, extra: Record<string, unknown> = {}) => {
      const sent = await call("POST", "/send_message", who.token, { channelId, serverId, content, ...extra });
      expect(sent.status).toBe(200);
      return sent.body as { id: string };
    };
    const annaName = (await call("GET", `/get_profile?userId=${anna.id}`, owner.token)).body.user.username as string;
    const search = async (who: Person, query: string) => {
      const answer = await call("GET", `/api/search/messages?${query}`, who.token);
      expect(answer.status, JSON.stringify(answer.body)).toBe(200);
      return answer.body as { messages: Row[]; total: number };
    };
    const contents = async (who: Person, query: string) => (await search(who, query)).messages.map((m) => m.content);

    const secret = (await call("POST", "/create_channel", owner.token, { serverId, name: "secret", type: "text", isPrivate: true })).body.channel.id as string;
    const random = (await call("POST", "/create_channel", owner.token, { serverId, name: "random", type: "text" })).body.channel.id as string;
    await send(anna, "hello from anna https://example.test/page");
    await send(anna, "Hello again, plain");
    await send(owner, "hello from the owner");
    await send(owner, "hello in secret", secret);
    await send(anna, "hello in random", random);
    const image = await send(anna, "hello picture", generalId, { attachments: [] });
    await send(owner, `hey <@${anna.id}> look`);

    const server = `server_id=${serverId}`;
    // Words: prefix matches, case-folded, in every readable channel of the server; never "secret" for anna.
    expect(await contents(anna, `${server}&q=hel&sort=oldest`)).toEqual([
      "hello from anna https://example.test/page",
      "Hello again, plain",
      "hello from the owner",
      "hello in random",
      "hello picture",
    ]);
    expect((await search(owner, `${server}&q=hello`)).total).toBe(6);
    expect(await contents(anna, `channel_id=${generalId}&q=${encodeURIComponent("hello from")}&sort=oldest`)).toEqual([
      "hello from anna https://example.test/page",
      "hello from the owner",
    ]);
    expect((await call("GET", `/api/search/messages?channel_id=${secret}&q=hello`, anna.token)).status).toBe(404);
    expect((await call("GET", `/api/search/messages?server_id=${serverId}&q=hello`, c.outsider.token)).status).toBe(404);

    // Filters, with the exclusion form.
    expect(await contents(anna, `${server}&q=hello&author_name=${annaName.toUpperCase()}&has=link`)).toEqual(["hello from anna https://example.test/page"]);
    expect((await search(anna, `${server}&q=hello&author_name=${annaName}&exclude_has=link`)).total).toBe(3);
    expect(await contents(anna, `${server}&q=hello&channel_name=%23random`)).toEqual(["hello in random"]);
    expect((await search(anna, `${server}&q=hello&exclude_channel_name=random`)).total).toBe(4);
    expect(await contents(anna, `${server}&q=*&mentions=${annaName}`)).toEqual([`hey <@${anna.id}> look`]);
    expect(await contents(anna, `${server}&q=*&has=image`)).toEqual([]);
    const future = new Date(Date.now() + 60_000).toISOString();
    expect((await search(anna, `${server}&q=hello&before=${future}`)).total).toBe(5);
    expect((await search(anna, `${server}&q=hello&after=${future}`)).total).toBe(0);
    expect((await search(anna, `${server}&q=hello&pinned=true`)).total).toBe(0);

    // Pages and the total; "relevant" puts the closer match first.
    const page = await search(anna, `${server}&q=hello&limit=2&offset=4&sort=oldest`);
    expect(page.messages.map((m) => m.content)).toEqual(["hello picture"]);
    expect(page.total).toBe(5);
    expect((await contents(anna, `${server}&q=${encodeURIComponent("from anna")}&sort=relevant`))[0]).toBe("hello from anna https://example.test/page");

    // The index follows edits and deletes.
    await call("POST", "/update_message", anna.token, { message_id: image.id, content: "goodbye picture" });
    expect(await contents(anna, `${server}&q=goodbye`)).toEqual(["goodbye picture"]);
    expect((await search(anna, `${server}&q=hello`)).total).toBe(4);
    await call("POST", "/delete_message", anna.token, { message_id: image.id });
    expect((await search(anna, `${server}&q=goodbye`)).total).toBe(0);

    // Input that is no query: refused, or plain text.
    for (const q of ['"', "NEAR(", "a OR b AND", "*", "hello*", "'; DROP TABLE messages; --"]) {
      expect((await call("GET", `/api/search/messages?${server}&q=${encodeURIComponent(q)}`, anna.token)).status).toBe(200);
    }
    for (const bad of ["has=gif", "sort=best", "before=someday", "pinned=yes", "limit=0", "q=hello"]) {
      const query = bad === "q=hello" ? bad : `${server}&q=x&${bad}`;
      expect((await call("GET", `/api/search/messages?${query}`, anna.token)).status, bad).toBe(400);
    }
    expect((await search(anna, `${server}&q=`)).total).toBe(0);
  });

  it("gives every order in pages that join up to the whole answer, times shared across channels included", async () => {
    const c = await community(1);
    const { call, owner, serverId, generalId, backend } = c;
    const anna = c.members[0]!;
    const random = (await call("POST", "/create_channel", owner.token, { serverId, name: "random", type: "text" })).body.channel.id as string;
    const secret = (await call("POST", "/create_channel", owner.token, { serverId, name: "secret", type: "text", isPrivate: true })).body.channel.id as string;
    const texts = ["pear", "pear pear tart", "a pear", "pear and plum and fig", "pears", "plum", "pear pie", "pear", "one pear here", "pear", "pearl", "pear jam"];
    const ids: string[] = [];
    for (const [i, content] of texts.entries()) {
      const sent = await call("POST", "/send_message", i % 3 === 0 ? owner.token : anna.token, { channelId: i % 2 ? random : generalId, serverId, content });
      expect(sent.status).toBe(200);
      ids.push(sent.body.id as string);
    }
    for (const content of ["pear secret", "pear hidden"]) await call("POST", "/send_message", owner.token, { channelId: secret, serverId, content });
    // Times run against the order of sending, and each one is shared by a message of each channel;
    // they are set newest message first, so within a millisecond the later id arrives first.
    const setTime = backend.ctx.db.prepare("UPDATE messages SET created_at = ? WHERE id = ?");
    for (const [i, id] of [...ids.entries()].reverse()) setTime.run(1_700_000_000_000 - Math.floor(i / 2) * 1000, id);

    const matching = ids.filter((_, i) => texts[i]!.startsWith("pear") || texts[i]!.includes(" pear"));
    const timeOf = (id: string) => 1_700_000_000_000 - Math.floor(ids.indexOf(id) / 2) * 1000;
    const newest = [...matching].sort((a, b) => timeOf(b) - timeOf(a) || (a < b ? 1 : a > b ? -1 : 0));
    const search = async (sort: string, limit: number, offset: number) => {
      const answer = await call("GET", `/api/search/messages?server_id=${serverId}&q=pear&sort=${sort}&limit=${limit}&offset=${offset}`, anna.token);
      expect(answer.status).toBe(200);
      return answer.body as { messages: Row[]; total: number };
    };
    for (const [sort, expected] of [
      ["newest", newest],
      ["oldest", [...newest].reverse()],
      ["relevant", null],
    ] as const) {
      const whole = await search(sort, 50, 0);
      expect(whole.total, sort).toBe(matching.length);
      if (expected) expect(whole.messages.map((m) => m.id), sort).toEqual(expected);
      else expect([...whole.messages.map((m) => m.id)].sort(), sort).toEqual([...matching].sort());
      for (const size of [3, 4]) {
        const pages: string[] = [];
        for (let offset = 0; offset < matching.length; offset += size) {
          const page = await search(sort, size, offset);
          expect(page.total, sort).toBe(matching.length);
          pages.push(...page.messages.map((m) => m.id));
        }
        expect(pages, `${sort} by ${size}`).toEqual(whole.messages.map((m) => m.id));
      }
      expect((await search(sort, 4, matching.length)).messages, sort).toEqual([]);
    }
  });

  it("searches only the caller's own conversation with a user", async () => {
    const { call, people, befriend, dm } = await town();
    const [a, b, eve] = await people(3);
    await befriend(a, b);
    await befriend(eve, b);
    await dm(a, b, { content: "lunch at noon?" });
    await dm(b, a, { content: "lunch sounds good" });
    await dm(eve, b, { content: "lunch with eve" });
    const search = async (who: { token: string }, userId: string, q: string) =>
      (await call("GET", `/api/search/dm?user_id=${userId}&q=${encodeURIComponent(q)}&sort=oldest`, who.token)).body as {
        messages: Row[];
        total: number;
      };
    expect((await search(a, b.id, "lunch")).messages.map((m) => m.content)).toEqual(["lunch at noon?", "lunch sounds good"]);
    expect((await search(b, eve.id, "lunch")).messages.map((m) => m.content)).toEqual(["lunch with eve"]);
    expect((await search(eve, a.id, "lunch")).total).toBe(0);
    expect((await call("GET", "/api/search/dm?q=lunch", a.token)).status).toBe(400);
  });
});
