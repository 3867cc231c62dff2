import { describe, expect, it } from "vitest";
import { community, type Person } from "./server-fixtures.js";
import { client, signedInAccount, startBackend } from "./helpers.js";

describe("server guide", () => {
  it("hides a guide switched off from members who cannot manage the server, and checks what is saved", async () => {
    const { call, owner, members, serverId, generalId, events } = await community(1);
    const [plain] = members as [Person];
    const guide = (who: Person) => call("GET", `/api/servers/${serverId}/guide`, who.token);
    expect((await guide(plain)).body.guide).toEqual({ exists: false, enabled: true, welcome_title: "", welcome_body: "", resources: [] });

    const draft = { enabled: false, welcome_title: " Welcome ", welcome_body: "Hi **all**", resources: [{ channel_id: generalId, title: "", description: "Say hi", emoji: "" }] };
    expect((await call("PUT", `/api/servers/${serverId}/guide`, plain.token, draft)).status).toBe(403);
    const saved = await call("PUT", `/api/servers/${serverId}/guide`, owner.token, draft);
    expect(saved.body.guide).toMatchObject({ exists: true, enabled: false, welcome_title: "Welcome", resources: [{ channel_id: generalId, description: "Say hi", id: expect.any(String) }] });
    // Exists and enabled x editor or not.
    expect((await guide(owner)).body.guide.exists).toBe(true);
    expect((await guide(plain)).body.guide).toMatchObject({ exists: false, welcome_body: "" });
    await call("PUT", `/api/servers/${serverId}/guide`, owner.token, { ...draft, enabled: true });
    expect((await guide(plain)).body.guide).toMatchObject({ exists: true, enabled: true, welcome_body: "Hi **all**" });
    expect(events.sent).toEqual([]);

    // Limits and channels of this server only; a refusal stores nothing.
    const other = await call("POST", "/create_server", owner.token, { name: "Elsewhere" });
    const foreign = other.body.server_ready.channels[0].id;
    const many = Array.from({ length: 31 }, () => ({ channel_id: generalId }));
    for (const body of [
      { resources: many },
      { resources: [{ channel_id: foreign }] },
      { welcome_title: "x".repeat(101) },
      { welcome_body: "x".repeat(2001) },
      { resources: [{ channel_id: generalId, description: "x".repeat(301) }] },
      { enabled: "yes" },
    ]) {
      expect((await call("PUT", `/api/servers/${serverId}/guide`, owner.token, body)).status, JSON.stringify(body).slice(0, 60)).toBe(400);
    }
    expect((await guide(plain)).body.guide.welcome_body).toBe("Hi **all**");
    expect((await call("PUT", `/api/servers/${serverId}/guide`, owner.token, { resources: many.slice(1) })).status).toBe(200);
  });
});

describe("public visibility", () => {
  it("lists public servers, refuses a join by id of a private one, and turns indexing off with going private", async () => {
    const { call, owner, serverId, person } = await community(0);
    const update = (body: Record<string, unknown>, who = owner) => call("POST", "/update_server", who.token, { server_id: serverId, ...body });
    expect((await update({ publicSummary: "x".repeat(241) })).status).toBe(400);
    expect((await update({ type: "public", allowIndexing: true, publicSummary: "A quiet guild", category: "Gaming", tags: ["chill"] })).body.server).toMatchObject({
      type: "public",
      allowIndexing: true,
      publicSummary: "A quiet guild",
    });
    const stranger = await person();
    const find = (query: string) => call("GET", `/discover/servers?limit=16&type=public${query}`, stranger.token);
    expect((await find("&keyword=guild&category=Gaming")).body.servers.map((s: { id: string }) => s.id)).toEqual([serverId]);
    expect((await find("&category=Music")).body.servers).toEqual([]);
    expect((await find("&tag=chill")).body.servers[0]).toMatchObject({ id: serverId, isMember: false, tags: ["chill"] });

    // Not the stranger's to change.
    expect((await update({ type: "private" }, stranger)).status).toBe(404);
    // Going private drops indexing even when the request asks to keep it.
    expect((await update({ type: "private", allowIndexing: true })).body.server).toMatchObject({ type: "private", allowIndexing: false });
    expect((await find("&keyword=guild")).body.servers).toEqual([]);
    const joined = await call("POST", "/join_server_by_invite", stranger.token, { server_id: serverId, join_type: "server_id" });
    expect([joined.status, joined.body.error]).toEqual([403, "SERVER_NOT_PUBLIC"]);
  });
});

describe("the rules gate", () => {
  it("refuses a member who has not accepted, or waits for approval, history, sending and reactions, and sends them no message events", async () => {
    const { call, events, owner, serverId, generalId, inviteCode, person } = await community(0);
    const sent = await call("POST", "/send_message", owner.token, { channelId: generalId, serverId, content: "before" });
    await call("POST", "/update_server", owner.token, { server_id: serverId, screeningEnabled: true, screeningRules: "Be kind", screeningRequireApproval: true });
    const waiting = await person();
    await call("POST", "/join_server_by_invite", waiting.token, { invite_code: inviteCode });
    const refusals = async () => [
      (await call("GET", `/api/messages/${generalId}`, waiting.token)).status,
      (await call("GET", `/api/messages/${generalId}/${sent.body.id}`, waiting.token)).status,
      (await call("POST", "/send_message", waiting.token, { channelId: generalId, serverId, content: "let me in" })).status,
      (await call("POST", "/message_react", waiting.token, { messageId: sent.body.id, reactionType: "👍" })).status,
    ];
    for (const stage of ["pending_acceptance", "pending_approval"]) {
      expect((await call("GET", `/api/servers/${serverId}/screening-status`, waiting.token)).body.status).toBe(stage);
      for (const status of await refusals()) expect([403, 404], stage).toContain(status);
      events.clear();
      await call("POST", "/send_message", owner.token, { channelId: generalId, serverId, content: `during ${stage}` });
      expect(events.recipients("MESSAGE_CREATE")).not.toContain(waiting.id);
      if (stage === "pending_acceptance") expect((await call("POST", `/api/servers/${serverId}/accept-screening`, waiting.token)).body.status).toBe("pending_approval");
    }
    await call("POST", `/api/servers/${serverId}/screening/approve`, owner.token, { userId: waiting.id });
    expect((await call("GET", `/api/messages/${generalId}`, waiting.token)).status).toBe(200);
  });
});

describe("onboarding gate", () => {
  it("answers the status check of an account made while the gate is on with its 403 until onboarding is completed", async () => {
    const { url } = await startBackend({ VELMOR_ONBOARDING_GATE: "1" });
    const api = client(url);
    const { login } = await signedInAccount(api);
    const status = () => fetch(`${url}/api/auth/status`, { headers: { authorization: `Bearer ${login.accessToken}` } });
    const gated = await status();
    expect([gated.status, ((await gated.json()) as { type?: string }).type]).toEqual([403, "onboarding_incomplete"]);
    await fetch(`${url}/api/auth/complete-onboarding`, { method: "POST", headers: { authorization: `Bearer ${login.accessToken}` } });
    const open = await status();
    expect([open.status, ((await open.json()) as { featureTourPending?: boolean }).featureTourPending]).toEqual([200, false]);
  });

  it("leaves accounts made with the gate off alone", async () => {
    const { url } = await startBackend();
    const { login } = await signedInAccount(client(url));
    const answer = await fetch(`${url}/api/auth/status`, { headers: { authorization: `Bearer ${login.accessToken}` } });
    expect([answer.status, ((await answer.json()) as { featureTourPending?: boolean }).featureTourPending]).toEqual([200, true]);
  });
});
