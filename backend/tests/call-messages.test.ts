// An ended direct call leaves a "call" message in the two users' conversation, sent to both with
// "MESSAGE_CREATE" and kept in the history, saying how the call went.
import { describe, expect, it } from "vitest";
import { callDataOf } from "../src/domain/callMessages.js";
import type { CallMemberRow, CallRow } from "../src/domain/calls.js";
import { client, signedInAccount, startBackend } from "./helpers.js";
import { authenticatedSocket } from "./realtime-helpers.js";
import { rest, type Person } from "./server-fixtures.js";

const call = { id: "c1", initiator_id: "a", recipient_id: "b", created_at: 1_000 } as CallRow;
const member = (user_id: string, state: CallMemberRow["state"], joined_at: number | null): CallMemberRow => ({ call_id: "c1", user_id, state, joined_at });

describe("the data of a call message", () => {
  it.each([
    ["answered, then left", [member("a", "left", 1_000), member("b", "left", 5_000)], "all_participants_left", 130_900, { status: "ended", duration: 125 }],
    ["cancelled while ringing", [member("a", "joined", 1_000), member("b", "ringing", null)], "cancelled", 9_000, { status: "cancelled", duration: 0 }],
    ["declined", [member("a", "joined", 1_000), member("b", "declined", null)], "all_declined", 9_000, { status: "declined", duration: 0 }],
    ["rang too long", [member("a", "joined", 1_000), member("b", "ringing", null)], "ring_timeout", 61_000, { status: "missed", duration: 0 }],
    ["ignored, then the caller gave up", [member("a", "joined", 1_000), member("b", "ignored", null)], "solo_timeout", 61_000, { status: "missed", duration: 0 }],
  ] as const)("%s", (_name, members, reason, endedAt, expected) => {
    expect(callDataOf(call, [...members], reason, endedAt)).toEqual({ callId: "c1", initiatorId: "a", ...expected });
  });
});

describe("call messages", () => {
  it("reach both users when a call ends and stay in their history", async () => {
    const { url } = await startBackend();
    const api = client(url);
    const send = rest(url);
    const person = async (): Promise<Person> => {
      const { login } = await signedInAccount(api);
      return { id: login.profile.id, token: login.accessToken };
    };
    const [a, b] = [await person(), await person()];
    await send("POST", "/friends/add", a.token, { friendId: b.id, message: "", nonce: "f-1" });
    await send("POST", "/friends/requests/accept", b.token, { senderId: a.id, nonce: "f-2" });
    const aSocket = (await authenticatedSocket(url, a.token)).socket;
    const bSocket = (await authenticatedSocket(url, b.token)).socket;

    // Declined: no time together.
    const first: string = (await send("POST", "/api/calls-v2", a.token, { callType: "dm", context: { recipientId: b.id } })).body.id;
    await send("POST", `/api/calls-v2/${first}/decline`, b.token, {});
    const declined = (await bSocket.next("MESSAGE_CREATE")).payload;
    expect(declined).toMatchObject({ senderId: a.id, receiverId: b.id, messageType: "call", callData: { callId: first, status: "declined", initiatorId: a.id, duration: 0 } });
    expect((await aSocket.next("MESSAGE_CREATE")).payload.id).toBe(declined.id);

    // Answered, then ended by the other user.
    const from = bSocket.received.length;
    const second: string = (await send("POST", "/api/calls-v2", a.token, { callType: "dm", context: { recipientId: b.id } })).body.id;
    await send("POST", `/api/calls-v2/${second}/join`, b.token, {});
    await send("POST", `/api/calls-v2/${second}/end`, b.token, {});
    const ended = (await bSocket.next("MESSAGE_CREATE", from)).payload;
    expect(ended.callData).toMatchObject({ callId: second, status: "ended", initiatorId: a.id });
    expect(ended.callData.duration).toBeGreaterThanOrEqual(0);

    // Only the caller can cancel; that leaves a cancelled entry, and the history holds all three.
    const third: string = (await send("POST", "/api/calls-v2", a.token, { callType: "dm", context: { recipientId: b.id } })).body.id;
    await send("POST", `/api/calls-v2/${third}/cancel`, a.token, {});
    const history = (await send("GET", `/api/dm/${a.id}`, b.token)).body;
    const calls = (history.messages as { messageType: string; callData?: { callId: string; status: string } }[]).filter((m) => m.messageType === "call");
    expect(calls.map((m) => [m.callData?.callId, m.callData?.status])).toEqual([
      [first, "declined"],
      [second, "ended"],
      [third, "cancelled"],
    ]);
  });
});
