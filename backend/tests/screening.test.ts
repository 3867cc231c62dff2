import { describe, expect, it } from "vitest";
import { community, sorted, type Person } from "./server-fixtures.js";

const RULES = "1. Be kind\n2. No spam";

describe("membership screening", () => {
  it("keeps a new member out until they accept the rules and an admin approves them", async () => {
    const { call, events, owner, members, serverId, generalId, inviteCode, person } = await community(1);
    const [plain] = members as [Person];
    const status = async (who: Person) => (await call("GET", `/api/servers/${serverId}/screening-status`, who.token)).body.status;
    await call("POST", "/update_server", owner.token, {
      server_id: serverId,
      screeningEnabled: true,
      screeningRules: RULES,
      screeningRequireApproval: true,
    });
    // Members from before screening was switched on are not screened.
    expect(await status(plain)).toBe("accepted");

    const newcomer = await person();
    const joined = await call("POST", "/join_server_by_invite", newcomer.token, { invite_code: inviteCode });
    expect(joined.body).toMatchObject({ success: true, screening_required: true, screening_rules: RULES, screening_terms: "" });
    expect(joined.body.server_ready.channels).toEqual([]);
    expect(await status(newcomer)).toBe("pending_acceptance");
    // No permission at all while screened: no channel, nor its settings.
    expect((await call("GET", `/channels/${generalId}/permissions`, newcomer.token)).status).toBe(404);
    expect((await call("GET", `/servers/${serverId}/channels`, newcomer.token)).body.channels).toEqual([]);

    events.clear();
    const accepted = await call("POST", `/api/servers/${serverId}/accept-screening`, newcomer.token);
    expect(accepted.body).toMatchObject({ success: true, status: "pending_approval" });
    expect(events.named("SERVER_READY")).toEqual([]);
    expect((await call("GET", `/servers/${serverId}/channels`, newcomer.token)).body.channels).toEqual([]);

    // Only those who may remove members review the waiting list.
    expect((await call("GET", `/api/servers/${serverId}/screening/pending`, plain.token)).status).toBe(403);
    expect((await call("POST", `/api/servers/${serverId}/screening/approve`, plain.token, { userId: newcomer.id })).status).toBe(403);
    // Someone screened cannot approve themselves either.
    expect((await call("POST", `/api/servers/${serverId}/screening/approve`, newcomer.token, { userId: newcomer.id })).status).toBe(403);
    const pending = await call("GET", `/api/servers/${serverId}/screening/pending`, owner.token);
    expect(pending.body.pending).toEqual([{ userId: newcomer.id, acceptedAt: expect.any(String) }]);

    const approved = await call("POST", `/api/servers/${serverId}/screening/approve`, owner.token, { userId: newcomer.id });
    expect(approved.body).toMatchObject({ success: true, status: "accepted" });
    expect(events.recipients("SCREENING_APPROVED")).toEqual(sorted(owner.id, newcomer.id));
    expect(events.named("SCREENING_APPROVED")[0]!.payload).toEqual({ serverId, userId: newcomer.id });
    const ready = events.named("SERVER_READY");
    expect(ready.map((s) => s.userId)).toEqual([newcomer.id]);
    expect(ready[0]!.payload.serverEntry.channels.map((c: { id: string }) => c.id)).toEqual([generalId]);
    expect(await status(newcomer)).toBe("accepted");
    expect((await call("GET", `/channels/${generalId}/permissions`, newcomer.token)).status).toBe(200);
    expect((await call("GET", `/api/servers/${serverId}/screening/pending`, owner.token)).body.pending).toEqual([]);
    const again = await call("POST", `/api/servers/${serverId}/screening/approve`, owner.token, { userId: newcomer.id });
    expect([again.status, again.body.error]).toEqual([404, "NOT_PENDING_APPROVAL"]);
  });

  it("lets a member in on acceptance when no approval is asked, and everyone waiting when screening is switched off", async () => {
    const { call, events, owner, serverId, generalId, inviteCode, person } = await community(0);
    const join = async () => {
      const who = await person();
      const answer = await call("POST", "/join_server_by_invite", who.token, { invite_code: inviteCode });
      return { who, answer };
    };
    // Switched on with nothing to accept, screening asks nothing.
    await call("POST", "/update_server", owner.token, { server_id: serverId, screeningEnabled: true });
    expect((await join()).answer.body.screening_required).toBe(false);

    await call("POST", "/update_server", owner.token, { server_id: serverId, screeningTerms: "Our terms" });
    const { who: first } = await join();
    events.clear();
    const accepted = await call("POST", `/api/servers/${serverId}/accept-screening`, first.token);
    expect(accepted.body.status).toBe("accepted");
    expect(events.named("SERVER_READY").map((s) => [s.userId, s.payload.serverEntry.channels.length])).toEqual([[first.id, 1]]);

    const { who: waiting } = await join();
    const bulk = await call("POST", "/api/servers/screening/bulk-status", waiting.token, { serverIds: [serverId, "404", serverId] });
    expect(bulk.body.statuses).toEqual({ [serverId]: "pending_acceptance" });
    events.clear();
    await call("POST", "/update_server", owner.token, { server_id: serverId, screeningEnabled: false });
    expect(events.recipients("CHANNEL_CREATE")).toEqual([waiting.id]);
    expect(events.named("CHANNEL_CREATE")[0]!.payload.id).toBe(generalId);
    expect((await call("GET", `/api/servers/${serverId}/screening-status`, waiting.token)).body.status).toBe("accepted");

    expect((await call("GET", "/api/servers/404/screening-status", waiting.token)).status).toBe(404);
    expect((await call("POST", "/api/servers/screening/bulk-status", waiting.token, { serverIds: "x" })).status).toBe(400);
  });
});
