// Settings that follow the account: keybind overrides (stored per user, returned in the session
// bundle) and the chosen presence status with its custom text (stored, and announced to the user's
// own windows as picked and to people sharing a server as they may see it).
import { describe, expect, it } from "vitest";
import { loadKeybinds } from "../src/domain/keybinds.js";
import { client, signedInAccount } from "./helpers.js";
import { authenticatedSocket, sleep } from "./realtime-helpers.js";
import { community } from "./server-fixtures.js";

describe("keybinds", () => {
  it("keep each user's own table, replaced whole by each upload and handed back in the session bundle", async () => {
    const { url, call, owner, members, backend } = await community(1);
    const member = members[0]!;
    backend.ctx.events = backend.realtime;

    const first = await call("PUT", "/api/keybinds", owner.token, {
      overrides: { quick_switcher: { key: "j", code: "KeyJ", ctrl: true, label: "ignored" }, go_home: null },
    });
    expect(first.status).toBe(200);
    expect(first.body.overrides).toEqual({ quick_switcher: { key: "j", code: "KeyJ", ctrl: true }, go_home: null });
    // The next upload is the whole table: go_home is no longer overridden.
    await call("PUT", "/api/keybinds", owner.token, { overrides: { quick_switcher: { key: "j", code: "KeyJ", ctrl: true } } });
    await call("PUT", "/api/keybinds", member.token, { overrides: { toggle_mute: { key: "m", alt: true } } });

    const bundleOf = async (token: string) => {
      const { socket } = await authenticatedSocket(url, token);
      return (await socket.next("SESSION_READY")).payload.user_keybinds;
    };
    expect(await bundleOf(owner.token)).toEqual({ quick_switcher: { key: "j", code: "KeyJ", ctrl: true } });
    expect(await bundleOf(member.token)).toEqual({ toggle_mute: { key: "m", alt: true } });
    const { login } = await signedInAccount(client(url));
    expect(await bundleOf(login.accessToken)).toEqual({});
  });

  it("refuse a table that is not one and keep the stored table", async () => {
    const { call, owner, backend } = await community(0);
    const stored = { overrides: { search: { key: "f", ctrl: true } } };
    await call("PUT", "/api/keybinds", owner.token, stored);
    const tooMany = Object.fromEntries(Array.from({ length: 65 }, (_, i) => [`action_${i}`, null]));
    const bad: unknown[] = [
      {},
      { overrides: [] },
      { overrides: "x" },
      { overrides: tooMany },
      { overrides: { "Bad Id": null } },
      { overrides: { search: { ctrl: true } } },
      { overrides: { search: { key: "f".repeat(33) } } },
      { overrides: { search: { key: "f", ctrl: "yes" } } },
      { overrides: { search: 5 } },
    ];
    for (const body of bad) {
      const answer = await call("PUT", "/api/keybinds", owner.token, body);
      expect(answer.status, JSON.stringify(body)).toBe(400);
      expect(answer.body.error).toBe("VALIDATION_ERROR");
    }
    expect((await call("PUT", "/api/keybinds", "not-a-token", stored)).status).toBe(401);
    expect(loadKeybinds(backend.db, owner.id)).toEqual(stored.overrides);
  });
});

describe("custom status", () => {
  it("is announced as picked to the user's windows, as seen to people sharing a server, and to no one else", async () => {
    const { url, call, owner, members, outsider, backend } = await community(1);
    const member = members[0]!;
    backend.ctx.events = backend.realtime;
    const mine = (await authenticatedSocket(url, owner.token)).socket;
    const theirs = (await authenticatedSocket(url, member.token)).socket;
    const stranger = (await authenticatedSocket(url, outsider.token)).socket;
    for (const socket of [mine, theirs, stranger]) await socket.next("SESSION_READY");
    // Connecting announced each user's presence to the others; what follows is the status change.
    await sleep(200);
    const start = { mine: mine.received.length, theirs: theirs.received.length, stranger: stranger.received.length };

    const busy = await call("PUT", "/api/users/status/custom", owner.token, { statusType: "dnd", statusText: "  heads down  ", statusEmoji: "🎧" });
    expect(busy.body).toEqual({ success: true, statusType: "dnd", statusText: "heads down", statusEmoji: "🎧" });
    const expected = { userId: owner.id, statusType: "dnd", statusText: "heads down", statusEmoji: "🎧", isOnline: true };
    expect((await mine.next("PRESENCE_UPDATE", start.mine)).payload).toMatchObject(expected);
    expect((await theirs.next("PRESENCE_UPDATE", start.theirs)).payload).toMatchObject(expected);

    // Invisible: the owner's windows keep the text, others see an offline user without it.
    const from = { mine: mine.received.length, theirs: theirs.received.length };
    await call("PUT", "/api/users/status/custom", owner.token, { statusType: "invisible", statusText: "heads down", statusEmoji: "🎧" });
    expect((await mine.next("PRESENCE_UPDATE", from.mine)).payload).toMatchObject({ statusType: "invisible", statusText: "heads down", isOnline: false });
    expect((await theirs.next("PRESENCE_UPDATE", from.theirs)).payload).toMatchObject({
      userId: owner.id,
      statusType: "offline",
      statusText: "",
      statusEmoji: "",
      isOnline: false,
    });
    // A new text while invisible changes nothing others can see: they are not told.
    const quiet = theirs.received.length;
    await call("PUT", "/api/users/status/custom", owner.token, { statusType: "invisible", statusText: "still here", statusEmoji: "" });
    await sleep(300);
    expect(mine.received.slice(start.mine).filter((e) => e.event === "PRESENCE_UPDATE")).toHaveLength(3);
    expect(theirs.received.length).toBe(quiet);
    expect(stranger.received.slice(start.stranger).filter((e) => e.event === "PRESENCE_UPDATE")).toEqual([]);
  });

  it("keeps what is left out, and refuses what is not a status", async () => {
    const { call, owner } = await community(0);
    await call("PUT", "/api/users/status/custom", owner.token, { statusType: "idle", statusText: "lunch", statusEmoji: "🍜" });
    const textOnly = await call("PUT", "/api/users/status/custom", owner.token, { statusText: "😀".repeat(128) });
    expect(textOnly.body).toMatchObject({ statusType: "idle", statusText: "😀".repeat(128), statusEmoji: "🍜" });
    const cleared = await call("PUT", "/api/users/status/custom", owner.token, { statusType: "online", statusText: "", statusEmoji: null });
    expect(cleared.body).toMatchObject({ statusType: "online", statusText: "", statusEmoji: "" });

    const bad: Record<string, unknown>[] = [
      { statusType: "away" },
      { statusType: "offline" },
      { statusText: "😀".repeat(129) },
      { statusText: "two\nlines" },
      { statusText: 5 },
      { statusEmoji: "x".repeat(65) },
    ];
    for (const body of bad) expect((await call("PUT", "/api/users/status/custom", owner.token, body)).status, JSON.stringify(body)).toBe(400);
    const after = await call("PUT", "/api/users/status/custom", owner.token, {});
    expect(after.body).toMatchObject({ statusType: "online", statusText: "", statusEmoji: "" });
  });
});
