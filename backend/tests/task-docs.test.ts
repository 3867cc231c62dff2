import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { PERMISSIONS } from "../src/domain/permissions.js";
import { town } from "./people-fixtures.js";
import { sleep, type TestSocket } from "./realtime-helpers.js";

const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString("base64");
const bytes = (text: string) => new Uint8Array(Buffer.from(text, "base64"));

/** Owner A and member B edit (B through a role with MANAGE_CHANNELS, which carries MANAGE_TASKS); C only reads. One task. */
async function page(env: Record<string, string> = {}) {
  const t = await town({ VELMOR_TASK_DOC_STORE_DELAY: "50ms", ...env });
  const [a, b, c] = await t.people(3);
  const { serverId } = await t.server(a, b, c);
  const channelId: string = (await t.call("POST", "/create_channel", a.token, { serverId, name: "work", type: "tasks" })).body.channel.id;
  const role = (await t.call("POST", `/servers/${serverId}/roles`, a.token, { name: "Editors", permissions: Number(PERMISSIONS.MANAGE_CHANNELS) })).body.role;
  await t.call("PUT", `/servers/${serverId}/members/${b.id}/roles`, a.token, { roles: [role.id] });
  const taskId: string = (await t.call("POST", "/tasks/create", a.token, { title: "Doc", serverId, channelId })).body.task.id;
  const connect = async (who: { token: string }) => {
    const socket = await t.connect(who as never);
    tokens.set(socket, who.token);
    return socket;
  };
  const join = async (socket: TestSocket, doc: Y.Doc) => {
    const answer = await socket.ask("TASK_DOC_JOIN", { taskId, serverId, channelId, sv: b64(Y.encodeStateVector(doc)), jwt: tokens.get(socket) });
    expect(answer).toMatchObject({ success: true });
  };
  return { ...t, connect, a, b, c, serverId, channelId, taskId, join };
}

/** A client's document that sends its own edits and applies the relayed ones. */
function follow(socket: TestSocket, taskId: string): Y.Doc {
  const doc = new Y.Doc();
  doc.on("update", (update: Uint8Array, origin: unknown) => {
    if (origin !== "remote") send(socket, "TASK_DOC_UPDATE", { taskId, update: b64(update) });
  });
  socket.socket.on("TASK_DOC_UPDATE", (p: { taskId: string; update: string }) => {
    if (p.taskId === taskId) Y.applyUpdate(doc, bytes(p.update), "remote");
  });
  socket.socket.on("TASK_DOC_SYNC_REQUEST", (p: { taskId: string; to: string; sv: string }) => {
    send(socket, "TASK_DOC_SYNC_REPLY", { taskId, to: p.to, update: b64(Y.encodeStateAsUpdate(doc, bytes(p.sv))) });
  });
  return doc;
}

/** Sockets with their access token: every event the client sends carries it as `jwt`. */
const tokens = new WeakMap<TestSocket, string>();
const send = (socket: TestSocket, event: string, payload: Record<string, unknown>) => socket.emit(event, { ...payload, jwt: tokens.get(socket) });

const updatesTo = (socket: TestSocket) => socket.only("TASK_DOC_UPDATE").length;

describe("task document relay", () => {
  it("relays each editor's update to the other joiners once, never back, and only editors' updates", async () => {
    const { connect, a, b, c, taskId, join, call } = await page();
    const [sa, sb, sc] = [await connect(a), await connect(b), await connect(c)];
    const [da, db, dc] = [follow(sa, taskId), follow(sb, taskId), follow(sc, taskId)];
    await join(sa, da);
    await join(sb, db);
    await join(sc, dc);

    da.getText("t").insert(0, "hello ");
    db.getText("t").insert(0, "world ");
    await sc.count("TASK_DOC_UPDATE", 2);
    await sleep(100);
    expect(da.getText("t").toString()).toBe(db.getText("t").toString());
    expect(dc.getText("t").toString()).toBe(da.getText("t").toString());
    expect([updatesTo(sa), updatesTo(sb), updatesTo(sc)]).toEqual([1, 1, 2]);

    // The reader's edit stays its own: nobody gets it, and the stored copy lacks it.
    dc.getText("t").insert(0, "EVIL ");
    send(sc, "TASK_DOC_UPDATE", { taskId, update: "not base64!" });
    await sleep(200);
    expect([updatesTo(sa), updatesTo(sb)]).toEqual([1, 1]);
    const stored = (await call("GET", `/api/v2/tasks/${taskId}/doc`, c.token)).body;
    const copy = new Y.Doc();
    Y.applyUpdate(copy, bytes(stored.ydoc));
    expect(copy.getText("t").toString()).toBe(da.getText("t").toString());
    expect(copy.getText("t").toString()).not.toContain("EVIL");
  });

  it("brings a late joiner up to date, asks an editor for what the copy lacks, and keeps text when everyone leaves", async () => {
    const { connect, a, b, c, taskId, join, call, serverId, channelId } = await page();
    const sa = await connect(a);
    const da = follow(sa, taskId);
    // A wrote while nobody relayed (offline), then joins: the back end asks it for that text.
    da.getText("t").insert(0, "offline text");
    await join(sa, da);
    const request = await sa.next("TASK_DOC_SYNC_REQUEST");
    expect(request.payload).toMatchObject({ taskId, to: "server" });

    const sb = await connect(b);
    await sleep(100);
    const db = follow(sb, taskId);
    await join(sb, db);
    await sb.next("TASK_DOC_UPDATE");
    expect(db.getText("t").toString()).toBe("offline text");

    // A sync reply nobody asked for is dropped; so is one from a reader.
    const sc = await connect(c);
    const dc = follow(sc, taskId);
    await join(sc, dc);
    const stray = new Y.Doc();
    stray.getText("t").insert(0, "stray ");
    send(sc, "TASK_DOC_SYNC_REPLY", { taskId, to: "server", update: b64(Y.encodeStateAsUpdate(stray)) });
    await sleep(150);
    expect(db.getText("t").toString()).toBe("offline text");

    // Relayed text is stored even when no client saves: the last one leaving stores the copy.
    db.getText("t").insert(12, "!");
    await sa.count("TASK_DOC_UPDATE", 1);
    send(sa, "TASK_DOC_LEAVE", { taskId });
    sb.socket.disconnect();
    sc.socket.disconnect();
    await sleep(200);
    const stored = (await call("GET", `/api/v2/tasks/${taskId}/doc`, a.token)).body;
    expect(stored.exists).toBe(true);
    expect(stored.version).toBeGreaterThan(0);
    const copy = new Y.Doc();
    Y.applyUpdate(copy, bytes(stored.ydoc));
    expect(copy.getText("t").toString()).toBe("offline text!");
    expect(serverId && channelId).toBeTruthy();
  });

  it("refuses a join without read access and merges a save into the open copy, relaying only what it added", async () => {
    const t = await page();
    const { connect, a, b, taskId, join, call } = t;
    const stranger = (await t.people(1))[0];
    const ss = await connect(stranger);
    const refused = await ss.ask("TASK_DOC_JOIN", { taskId, sv: "", jwt: stranger.token });
    expect(refused).toMatchObject({ success: false, error: "TASK_NOT_FOUND" });

    const [sa, sb] = [await connect(a), await connect(b)];
    const [da, db] = [follow(sa, taskId), follow(sb, taskId)];
    await join(sa, da);
    await join(sb, db);
    da.getText("t").insert(0, "typed");
    await sb.count("TASK_DOC_UPDATE", 1);
    // A's save of what was already relayed adds nothing: B hears nothing more.
    const save = (doc: Y.Doc) => call("PUT", `/api/v2/tasks/${taskId}/doc`, a.token, { ydoc: b64(Y.encodeStateAsUpdate(doc)), snapshot: {} });
    const first = await save(da);
    await sleep(100);
    expect(updatesTo(sb)).toBe(1);
    // A save holding text nobody relayed reaches the joiners once.
    const side = new Y.Doc();
    Y.applyUpdate(side, Y.encodeStateAsUpdate(da));
    side.getText("t").insert(5, " more");
    const second = await save(side);
    await sb.count("TASK_DOC_UPDATE", 2);
    expect(db.getText("t").toString()).toBe("typed more");
    expect(second.body.version).toBeGreaterThan(first.body.version);
  });
});
