// Link previews: links of a new or edited message become embeds sent to the channel's readers;
// only hosts of the allow-list are ever contacted, redirects off the list are not followed, and a
// sender without the embed right gets none. Also the play-invite join toggle.
import http from "node:http";
import type { AddressInfo } from "node:net";
import { afterEach, describe, expect, it } from "vitest";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { linksOf, pageMeta } from "../src/unfurler.js";
import { sleep } from "./realtime-helpers.js";
import { community, type EventRecorder } from "./server-fixtures.js";

interface Site {
  origin: string;
  hits: string[];
  close: () => Promise<void>;
}

const servers: Site[] = [];
afterEach(async () => {
  await Promise.all(servers.splice(0).map((site) => site.close()));
});

/** A loopback site: "/page" (a page with meta tags), "/clip.webm", "/away" (redirects to `redirectTo`). */
async function site(redirectTo = ""): Promise<Site> {
  const hits: string[] = [];
  const server = http.createServer((request, response) => {
    hits.push(request.url ?? "");
    if (request.url === "/page") {
      response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      response.end('<html><head><title>Fallback</title><meta property="og:title" content="Fixture &amp; page"><meta property="og:description" content="A page for tests"><meta property="og:site_name" content="Fixture"><meta property="og:image" content="/cover.png"></head></html>');
    } else if (request.url === "/clip.webm") {
      response.writeHead(200, { "content-type": "video/webm" });
      response.end(Buffer.alloc(16));
    } else if (request.url === "/away") {
      response.writeHead(302, { location: redirectTo });
      response.end();
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const entry = {
    origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    hits,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
  servers.push(entry);
  return entry;
}

async function embedsUpdate(events: EventRecorder, messageId: string) {
  for (let i = 0; i < 100; i++) {
    const found = events.named("MESSAGE_EMBEDS_UPDATE").filter((sent) => sent.payload.messageId === messageId);
    if (found.length > 0) return found;
    await sleep(20);
  }
  return [];
}

describe("link previews", () => {
  it("read links and meta tags", () => {
    expect(linksOf("see https://a.test/x, and <https://b.test/> or http://c.test/y). https://a.test/x")).toEqual(["https://a.test/x", "http://c.test/y"]);
    const { meta, title } = pageMeta('<title>T &amp; U</title><meta name="description" content=\'Said\'><meta property="og:title" content="First"><meta property="og:title" content="Second">');
    expect(title).toBe("T & U");
    expect(meta.get("description")).toBe("Said");
    expect(meta.get("og:title")).toBe("First");
  });

  it("turn links of allowed hosts into embeds for every reader, and fetch nothing off the list", async () => {
    const listed = await site();
    const unlisted = await site();
    const bouncer = await site(`${unlisted.origin}/page`);
    const host = (origin: string) => new URL(origin).host;
    const { call, events, owner, members, serverId, generalId } = await community(1, {
      VELMOR_UNFURL_HOSTS: `${host(listed.origin)},${host(bouncer.origin)}`,
    });
    const content = `${listed.origin}/page ${listed.origin}/clip.webm ${unlisted.origin}/page ${bouncer.origin}/away`;
    const said = (await call("POST", "/send_message", owner.token, { channelId: generalId, serverId, content })).body;
    const sent = await embedsUpdate(events, said.id);
    expect(sent.map((entry) => entry.userId).sort()).toEqual([owner.id, members[0]!.id].sort());
    expect(sent[0]!.payload.embeds).toEqual([
      {
        type: "link",
        url: `${listed.origin}/page`,
        title: "Fixture & page",
        description: "A page for tests",
        provider: { name: "Fixture", url: listed.origin },
        thumbnail: { url: `${listed.origin}/cover.png` },
      },
      { type: "video", url: `${listed.origin}/clip.webm`, video: { url: `${listed.origin}/clip.webm` } },
    ]);
    expect(unlisted.hits).toEqual([]);
    expect(bouncer.hits).toEqual(["/away"]);
    const history = await call("GET", `/api/messages/${generalId}`, members[0]!.token);
    expect(history.body.messages.find((message: { id: string }) => message.id === said.id).embeds).toHaveLength(2);

    // An edit without links takes the previews away.
    events.clear();
    await call("POST", "/update_message", owner.token, { message_id: said.id, content: "no links now" });
    expect((await embedsUpdate(events, said.id))[0]!.payload.embeds).toEqual([]);
  });

  it("make no preview for a sender without the embed right, nor with an empty list", async () => {
    const listed = await site();
    const c = await community(1, { VELMOR_UNFURL_HOSTS: new URL(listed.origin).host });
    const everyone = Number(PERMISSIONS.VIEW_CHANNELS | PERMISSIONS.SEND_MESSAGES | PERMISSIONS.READ_MESSAGE_HISTORY);
    await c.call("PUT", `/servers/${c.serverId}/roles/@everyone`, c.owner.token, { permissions: everyone });
    await c.call("POST", "/send_message", c.members[0]!.token, { channelId: c.generalId, serverId: c.serverId, content: `${listed.origin}/page` });
    const none = await community(0, { VELMOR_UNFURL_HOSTS: "off" });
    await none.call("POST", "/send_message", none.owner.token, { channelId: none.generalId, serverId: none.serverId, content: `${listed.origin}/page` });
    await sleep(300);
    expect(listed.hits).toEqual([]);
    expect(c.events.named("MESSAGE_EMBEDS_UPDATE")).toEqual([]);
  });

  it("toggle a reader in a play invite and send the changed card to the readers", async () => {
    const { call, events, owner, members, outsider, generalId } = await community(1, { VELMOR_DEV_MODE: "1" });
    const invite = { type: "play_invite", appId: "42", gameName: "Chess", inviterId: owner.id, inviterName: "Owner", timestamp: new Date().toISOString(), joined: [] };
    const seeded = await call("POST", "/api/dev/media-messages", owner.token, { channelId: generalId, messages: [{ content: "", embeds: [invite] }] });
    const id: string = seeded.body.messageIds[0];
    events.clear();
    const joined = await call("POST", `/api/play-invites/${encodeURIComponent(id)}/join`, members[0]!.token);
    expect(joined.body.joined).toEqual([expect.objectContaining({ id: members[0]!.id })]);
    expect(events.recipients("MESSAGE_EMBEDS_UPDATE")).toEqual([owner.id, members[0]!.id].sort());
    expect(events.named("MESSAGE_EMBEDS_UPDATE")[0]!.payload.embeds[0].joined).toHaveLength(1);
    expect((await call("POST", `/api/play-invites/${id}/join`, members[0]!.token)).body.joined).toEqual([]);
    expect((await call("POST", `/api/play-invites/${id}/join`, outsider.token)).status).toBe(404);
  });

  it("start sessions of the one fixture game on its own origin, and nothing for other games", async () => {
    const { call, owner } = await community(0, { VELMOR_GAMES_URL: "http://127.0.0.1:9/ignored/path" });
    const started = await call("POST", "/games/sessions", owner.token, { gameId: "harbour-dice", dmChannelId: null, solo: true });
    expect(started.body.session).toMatchObject({ gameUrl: "http://127.0.0.1:9/game.html", launchToken: expect.any(String), matchId: expect.any(String) });
    expect((await call("POST", "/games/sessions", owner.token, { gameId: "other" })).status).toBe(404);
    expect((await call("GET", "/games/leaderboard?game=harbour-dice&dm=x", owner.token)).body).toMatchObject({ leaderboard: [], sort: "score" });
    expect((await call("POST", "/games/sessions", "", { gameId: "harbour-dice" })).status).toBe(401);
  });
});
