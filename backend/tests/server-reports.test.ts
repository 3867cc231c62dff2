import { describe, expect, it } from "vitest";
import { serverReportRows } from "../src/domain/serverReports.js";
import { community, type Person } from "./server-fixtures.js";

describe("reports to a server's moderators", () => {
  it("stores user and message reports with a copy of the message, and refuses what the reporter may not report", async () => {
    const c = await community(2);
    const { backend, call, owner, outsider, serverId, generalId } = c;
    const [reporter, author] = c.members as [Person, Person];
    const reports = `/api/servers/${serverId}/reports`;
    const said = (await call("POST", "/send_message", author.token, { channelId: generalId, serverId, content: "buy now" })).body;
    const secret = (await call("POST", "/create_channel", owner.token, { serverId, name: "staff", isPrivate: true })).body.channel.id;
    const hidden = (await call("POST", "/send_message", owner.token, { channelId: secret, serverId, content: "staff only" })).body;
    const elsewhere = (await call("POST", "/create_server", outsider.token, { name: "Other" })).body;
    const otherGeneral = elsewhere.server_ready.channels[0].id;
    const foreign = (await call("POST", "/send_message", outsider.token, { channelId: otherGeneral, serverId: elsewhere.server_id, content: "x" })).body;

    const refused: [string, Person, string, Record<string, unknown>, number][] = [
      ["no reason", reporter, "/message", { message_id: said.id, channel_id: generalId, description: "" }, 400],
      ["an unlisted reason", reporter, "/message", { reason: "boring", message_id: said.id, channel_id: generalId }, 400],
      ["a description over 1000", reporter, "/user", { reason: "spam", target_user_id: author.id, description: "x".repeat(1001) }, 400],
      ["a non-member reporter", outsider, "/user", { reason: "spam", target_user_id: author.id }, 404],
      ["a target who is not a member", reporter, "/user", { reason: "spam", target_user_id: outsider.id }, 404],
      ["oneself", reporter, "/user", { reason: "spam", target_user_id: reporter.id }, 400],
      ["a message the reporter cannot read", reporter, "/message", { reason: "spam", message_id: hidden.id, channel_id: secret }, 404],
      ["a message of another server", reporter, "/message", { reason: "spam", message_id: foreign.id, channel_id: otherGeneral }, 404],
      ["a message not in that channel", reporter, "/message", { reason: "spam", message_id: hidden.id, channel_id: generalId }, 404],
    ];
    for (const [name, who, path, body, status] of refused) {
      expect((await call("POST", `${reports}${path}`, who.token, body)).status, name).toBe(status);
    }
    expect(serverReportRows(backend.db, serverId)).toEqual([]);

    const user = await call("POST", `${reports}/user`, reporter.token, { reason: "harassment", description: "  rude  ", target_user_id: author.id });
    expect(user.body).toMatchObject({ success: true });
    const message = await call("POST", `${reports}/message`, reporter.token, {
      reason: "spam",
      description: "x".repeat(1000),
      message_id: said.id,
      channel_id: generalId,
    });
    expect(message.body).toMatchObject({ success: true });
    // Editing the message afterwards leaves the stored copy as it was.
    await call("POST", "/update_message", author.token, { message_id: said.id, content: "edited" });

    const rows = serverReportRows(backend.db, serverId);
    expect(rows.map((row) => [row.type, row.reporter_id, row.target_user_id, row.reason, row.description.length, row.status])).toEqual([
      ["user", reporter.id, author.id, "harassment", 4, "open"],
      ["message", reporter.id, author.id, "spam", 1000, "open"],
    ]);
    expect(rows[0]!.description).toBe("rude");
    expect([rows[1]!.message_id, rows[1]!.channel_id]).toEqual([said.id, generalId]);
    expect(JSON.parse(rows[1]!.message_snapshot!)).toMatchObject({ id: said.id, content: "buy now", senderId: author.id });
  });
});
