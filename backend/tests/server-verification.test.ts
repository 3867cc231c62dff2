import { describe, expect, it } from "vitest";
import { client } from "./helpers.js";
import { community, type Person } from "./server-fixtures.js";

describe("server verification", () => {
  it("is asked for by a manager, read by members, decided, and asked for again only after a rejection", async () => {
    const { call, owner, members, outsider, serverId, url } = await community(1);
    const [member] = members as [Person];
    const read = async (token: string) => (await call("GET", `/api/servers/${serverId}/verification`, token)).body.verification;
    const ask = (reason: unknown) => call("POST", `/api/servers/${serverId}/verification/request`, owner.token, { reason });
    const decide = (decision: string, reason?: string) => client(url).post(`/api/dev/servers/${serverId}/verification`, { decision, reason });

    expect(await read(member.token)).toEqual({ verified: false, state: "none", rejectionReason: null });
    expect((await call("GET", `/api/servers/${serverId}/verification`, outsider.token)).status).toBe(404);
    for (const [reason, status] of [["   ", 400], ["x".repeat(1001), 400], [42, 400]] as const) {
      expect((await ask(reason)).status, String(reason).slice(0, 10)).toBe(status);
    }
    expect(await read(owner.token)).toMatchObject({ state: "none" });

    const asked = await ask("  The official workshop of the guild.  ");
    expect(asked.body.verification).toEqual({ verified: false, state: "pending", rejectionReason: null });
    expect((await ask("Again")).status).toBe(409);

    await decide("rejected", "Tell us more.");
    expect(await read(member.token)).toEqual({ verified: false, state: "rejected", rejectionReason: "Tell us more." });
    expect((await ask("x".repeat(1000))).body.verification).toMatchObject({ state: "pending", rejectionReason: null });

    await decide("approved");
    expect(await read(member.token)).toEqual({ verified: true, state: "approved", rejectionReason: null });
    expect((await ask("Once more")).status).toBe(409);
    expect((await decide("maybe")).status).toBe(400);
  });
});
