import { describe, expect, it } from "vitest";
import { town } from "./people-fixtures.js";

describe("member lists", () => {
  it("groups hoisted roles, then online and offline by name, cut to the requested range, and follows joins and leaves", async () => {
    const { call, person, connect, server } = await town();
    const owner = await person("owner");
    const [zoe, amy, Bob, carl, dana] = [await person("zoe"), await person("amy"), await person("Bob"), await person("carl"), await person("dana")];
    const { serverId } = await server(owner, zoe, amy, Bob, carl);
    const mods = (await call("POST", `/servers/${serverId}/roles`, owner.token, { name: "Mods", hoist: true, color: "#ff0000" })).body.role;
    for (const member of [zoe, carl]) await call("PUT", `/servers/${serverId}/members/${member.id}/roles`, owner.token, { roles: [mods.id] });
    expect((await call("PUT", "/update_profile", carl.token, { primaryColor: "#112233", secondaryColor: "#445566", profileEffectOpacity: 30 })).status).toBe(200);
    const ownerSocket = await connect(owner);
    for (const member of [zoe, Bob]) await connect(member);

    const list = async (rangeStart: number, rangeEnd: number) => {
      const from = ownerSocket.received.length;
      ownerSocket.emit("REQUEST_MEMBER_LIST", { jwt: owner.token, serverId, rangeStart, rangeEnd });
      return (await ownerSocket.next("MEMBER_LIST_DATA", from)).payload;
    };
    const rows = (items: { type: string; id: string; name: string; count?: number }[]) =>
      items.map((item) => (item.type === "group" ? `[${item.name} ${item.count}]` : item.name));

    const whole = await list(0, 99);
    // Mods hold every holder, online or not; everyone else is online or offline, sorted without case.
    expect(rows(whole.items)).toEqual(["[Mods 2]", "carl", "zoe", "[Online 2]", "Bob", "owner", "[Offline 1]", "amy"]);
    expect(whole).toMatchObject({ serverId, totalItems: 8, memberCount: 5, onlineCount: 3 });
    expect(whole.groups.map((g: { id: string; count: number }) => [g.id, g.count])).toEqual([
      [mods.id, 2],
      ["__online__", 2],
      ["__offline__", 1],
    ]);
    // A row carries what the member panel draws: roles for the name colour and badge, the owner
    // and admin marks, and the profile art.
    expect(whole.items[1]).toMatchObject({
      type: "member",
      id: carl.id,
      isOnline: false,
      statusType: "offline",
      username: carl.username,
      roles: [mods.id],
      isOwner: false,
      isAdmin: false,
      isBot: false,
      bannerUrl: "",
      primaryColor: "#112233",
      secondaryColor: "#445566",
      profileEffectOpacity: 30,
    });
    expect(whole.items.find((item: { id: string }) => item.id === owner.id)).toMatchObject({ isOwner: true, primaryColor: "", profileEffectOpacity: null });
    expect(rows((await list(3, 5)).items)).toEqual(["[Online 2]", "Bob", "owner"]);

    // A subscribed range hears of members joining and leaving.
    ownerSocket.emit("MEMBER_LIST_SUBSCRIBE", { jwt: owner.token, serverId, rangeStart: 0, rangeEnd: 99 });
    const invite = (await call("GET", `/get_invite_code?server_id=${serverId}`, owner.token)).body;
    expect((await call("POST", "/join_server_by_invite", dana.token, { invite_code: invite.invite_code })).status).toBe(200);
    expect((await ownerSocket.next("MEMBER_LIST_UPDATE")).payload).toMatchObject({ serverId, type: "add", member: { id: dana.id, name: "dana", isOnline: false } });
    const mark = ownerSocket.received.length;
    await call("POST", "/leave_server", amy.token, { server_id: serverId });
    expect((await ownerSocket.next("MEMBER_LIST_UPDATE", mark)).payload).toMatchObject({ type: "remove", member: { id: amy.id } });
    // The leaver's own farewell does not end anyone else's subscription.
    const later = ownerSocket.received.length;
    await call("POST", "/remove_member", owner.token, { server_id: serverId, user_id: dana.id });
    expect((await ownerSocket.next("MEMBER_LIST_UPDATE", later)).payload).toMatchObject({ type: "remove", member: { id: dana.id } });

    // Batches: only the online members, then a page of everyone.
    ownerSocket.emit("REQUEST_SERVER_MEMBERS", { jwt: owner.token, serverId, offset: 0, limit: 100, online: true });
    const chunk = (await ownerSocket.next("SERVER_MEMBERS_CHUNK")).payload;
    expect(chunk).toMatchObject({ serverId, onlineOnly: true, total: 3, hasMore: false });
    expect(chunk.members.map((m: { name: string }) => m.name).sort()).toEqual(["Bob", "owner", "zoe"]);

    const page = (await call("GET", `/api/servers/${serverId}/members?page=1&limit=3`, owner.token)).body;
    expect(page.data.pagination).toEqual({ page: 1, limit: 3, total: 4, totalPages: 2, hasNext: true });
    const found = (await call("GET", `/api/servers/${serverId}/members?search=ZO`, owner.token)).body.data.members;
    expect(found).toMatchObject([{ id: zoe.id }]);
    // Moderators page through members: no address is handed out with them.
    expect(found[0]).not.toHaveProperty("email");
  });

  it("answers a non-member's or a malformed request with an error the client shows as its retry state", async () => {
    const { people, connect, server } = await town();
    const [owner, outsider] = await people(2);
    const { serverId } = await server(owner);
    const socket = await connect(outsider);
    for (const payload of [{ serverId, rangeStart: 0, rangeEnd: 99 }, { serverId, rangeStart: 5, rangeEnd: 2 }]) {
      const from = socket.received.length;
      socket.emit("REQUEST_MEMBER_LIST", { jwt: outsider.token, ...payload });
      expect((await socket.next("MEMBER_LIST_DATA", from)).payload).toMatchObject({ serverId, error: expect.any(String) });
    }
    expect(await socket.ask("MEMBER_LIST_SUBSCRIBE", { jwt: outsider.token, serverId, rangeStart: 0, rangeEnd: 9 })).toMatchObject({
      success: false,
      error: "SERVER_NOT_FOUND",
    });
  });
});
