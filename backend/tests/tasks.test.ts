import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { keyAfter, keyBetween } from "../src/domain/tasks.js";
import { community, sorted } from "./server-fixtures.js";

const VIEW = 1 << 0;

/** A community with a task channel; the first member is hidden from it by an overwrite. */
async function board() {
  const c = await community(3);
  const made = await c.call("POST", "/create_channel", c.owner.token, { serverId: c.serverId, name: "work", type: "tasks" });
  const channelId: string = made.body.channel.id;
  const [hidden, plain, other] = c.members as [(typeof c.members)[0], (typeof c.members)[0], (typeof c.members)[0]];
  await c.call("PUT", `/channels/${channelId}/permissions/user/${hidden.id}`, c.owner.token, { allow: 0, deny: String(VIEW) });
  const create = (fields: Record<string, unknown> = {}, token = c.owner.token) =>
    c.call("POST", "/tasks/create", token, { title: "Task", serverId: c.serverId, channelId, ...fields });
  c.events.clear();
  return { ...c, channelId, hidden, plain, other, create };
}

describe("ordering keys", () => {
  it("always finds a key between two neighbours, and appends stay short", () => {
    const cases: [string, string | null][] = [
      ["", null],
      ["", "n"],
      ["n", null],
      ["n", "o"],
      ["b", "bb"],
      ["bz", "c"],
      ["zz", null],
      ["", "ab"],
      ["ab", "ac"],
    ];
    for (const [a, b] of cases) {
      const key = keyBetween(a, b);
      expect(key > a, `${a} < ${key}`).toBe(true);
      if (b !== null) expect(key < b, `${key} < ${b}`).toBe(true);
      expect(key.endsWith("a")).toBe(false);
      expect(key).toMatch(/^[a-z]+$/);
    }
    let key = "n";
    for (let i = 0; i < 1000; i++) {
      const next = keyAfter(key);
      expect(next > key).toBe(true);
      key = next;
    }
    expect(key.length).toBeLessThan(50);
  });
});

describe("tasks", () => {
  it("creates, changes and deletes with events to the channel's readers only, the nonce included", async () => {
    const { call, events, owner, hidden, plain, other, create, serverId, channelId } = await board();
    const made = await create({ title: " Write the plan ", assigneeId: plain.id, dueDate: "2026-05-31", nonce: "n1" });
    expect(made.status).toBe(200);
    const task = made.body.task;
    expect(task).toMatchObject({
      title: "Write the plan",
      status: "todo",
      priority: "medium",
      dueDate: "2026-05-31",
      assigneeId: plain.id,
      assignee: { id: plain.id },
      createdBy: owner.id,
      serverId,
      channelId,
    });
    expect(typeof task.createdByName).toBe("string");
    expect(events.recipients("TASK_CREATE")).toEqual(sorted(owner.id, plain.id, other.id));
    expect(events.named("TASK_CREATE")[0]!.payload).toMatchObject({ id: task.id, nonce: "n1", createdBy: owner.id });
    expect(events.recipients("TASK_CREATE")).not.toContain(hidden.id);

    const changed = await call("POST", "/tasks/update", owner.token, { taskId: task.id, status: "cancelled", priority: "urgent", nonce: "n2" });
    expect(changed.body.task).toMatchObject({ status: "cancelled", priority: "urgent", title: "Write the plan" });
    expect(events.named("TASK_UPDATE").map((s) => s.payload.nonce)).toEqual(["n2", "n2", "n2"]);

    const deleted = await call("POST", "/tasks/delete", owner.token, { taskId: task.id, nonce: "n3" });
    expect(deleted.status).toBe(200);
    expect(events.recipients("TASK_DELETE", (p) => p.id === task.id && p.nonce === "n3")).toEqual(sorted(owner.id, plain.id, other.id));
    const list = await call("GET", `/api/tasks/${serverId}?page=1&limit=20&channelId=${channelId}`, owner.token);
    expect(list.body).toMatchObject({ tasks: [], total: 0 });
  });

  it("refuses bad input with 400 and changes nothing", async () => {
    const { call, create, outsider, serverId, channelId, generalId, owner } = await board();
    const table: Record<string, unknown>[] = [
      { title: "" },
      { title: "x".repeat(201) },
      { status: "finished" },
      { priority: "meh" },
      { assigneeId: outsider.id },
      { dueDate: "tomorrow" },
      { attachments: "nope" },
    ];
    for (const fields of table) expect((await create(fields)).status, JSON.stringify(fields)).toBe(400);
    // Tasks live only in task channels.
    expect((await call("POST", "/tasks/create", owner.token, { title: "x", serverId, channelId: generalId })).status).toBe(400);
    expect((await create({ title: "x".repeat(200) })).status).toBe(200);
    const list = await call("GET", `/api/tasks/${serverId}?channelId=${channelId}`, owner.token);
    expect(list.body.total).toBe(1);
  });

  it("pages and filters the list", async () => {
    const { call, create, owner, plain, serverId, channelId } = await board();
    for (let i = 0; i < 25; i++) await create({ title: `t${i}`, priority: i % 5 === 0 ? "high" : "low", assigneeId: i < 3 ? plain.id : null });
    const page = (query: string) => call("GET", `/api/tasks/${serverId}?channelId=${channelId}&${query}`, owner.token);
    const second = await page("page=2&limit=20");
    expect(second.body.total).toBe(25);
    expect(second.body.tasks.map((t: { title: string }) => t.title)).toEqual(["t20", "t21", "t22", "t23", "t24"]);
    expect((await page("priority=high")).body.total).toBe(5);
    expect((await page(`assignee=${plain.id}`)).body.total).toBe(3);
    expect((await page("status=done")).body.total).toBe(0);
    // Without a channel: every task channel of the server the caller may read.
    expect((await call("GET", `/api/tasks/${serverId}?limit=1`, owner.token)).body.total).toBe(25);
  });

  it("moves a task between its neighbours and tells the readers the new position", async () => {
    const { call, events, create, owner, serverId, channelId } = await board();
    const ids: string[] = [];
    for (const title of ["a", "b", "c", "d"]) ids.push((await create({ title })).body.task.id);
    const order = async () =>
      (await call("GET", `/api/tasks/${serverId}?channelId=${channelId}`, owner.token)).body.tasks.map((t: { title: string }) => t.title).join("");
    const move = (id: string, afterId: string, beforeId: string) => call("POST", `/api/v2/tasks/${id}/move`, owner.token, { afterId, beforeId });
    events.clear();
    const moved = await move(ids[3]!, "", ids[0]!);
    expect(await order()).toBe("dabc");
    expect(events.named("TASK_UPDATE")[0]!.payload).toMatchObject({ id: ids[3], position: moved.body.task.position });
    await move(ids[0]!, ids[1]!, ids[2]!);
    expect(await order()).toBe("dbac");
    await move(ids[3]!, ids[2]!, "");
    expect(await order()).toBe("bacd");
    expect((await move(ids[0]!, ids[0]!, "")).status).toBe(400);
  });

  it("keeps custom properties and values that fit their type", async () => {
    const { call, create, owner, plain, outsider, channelId } = await board();
    const task = (await create()).body.task;
    const add = (type: string, name: string, config?: unknown) =>
      call("POST", `/api/v2/channels/${channelId}/task-properties`, owner.token, { type, name, config });
    expect((await add("colour", "X")).status).toBe(400);
    expect((await add("text", " ")).status).toBe(400);
    const props: Record<string, string> = {};
    for (const type of ["text", "number", "select", "multi_select", "date", "person", "checkbox", "url", "relation"]) {
      const config = type.endsWith("select") ? { options: [{ value: "a", label: "A" }, { value: "b", label: "B" }] } : undefined;
      const made = await add(type, `My ${type}`, config);
      expect(made.status).toBe(200);
      props[type] = made.body.property.id;
    }
    const schema = await call("GET", `/api/v2/channels/${channelId}/task-schema`, plain.token);
    expect(schema.body.properties.map((p: { type: string }) => p.type)).toHaveLength(9);

    const put = (type: string, value: unknown) => call("PUT", `/api/v2/tasks/${task.id}/values/${props[type]}`, owner.token, { value });
    const good: [string, unknown][] = [
      ["text", "hello"],
      ["number", 2.5],
      ["select", "a"],
      ["multi_select", ["a", "b"]],
      ["date", "2026-01-02"],
      ["person", plain.id],
      ["checkbox", true],
      ["url", "https://example.test/x"],
      ["relation", [task.id]],
    ];
    const bad: [string, unknown][] = [
      ["text", 5],
      ["number", "5"],
      ["select", "z"],
      ["multi_select", ["a", "z"]],
      ["date", "soon"],
      ["person", outsider.id],
      ["checkbox", "yes"],
      ["url", "javascript:alert(1)"],
      ["relation", ["nope"]],
    ];
    for (const [type, value] of bad) expect((await put(type, value)).status, type).toBe(400);
    for (const [type, value] of good) expect((await put(type, value)).status, type).toBe(200);
    const values = await call("POST", `/api/v2/channels/${channelId}/task-values`, plain.token, { taskIds: [task.id] });
    expect(Object.fromEntries(values.body.values.map((v: { propertyId: string; value: unknown }) => [v.propertyId, v.value]))).toEqual(
      Object.fromEntries(good.map(([type, value]) => [props[type], value])),
    );
    await put("text", null);
    const after = await call("POST", `/api/v2/channels/${channelId}/task-values`, plain.token, { taskIds: [task.id] });
    expect(after.body.values).toHaveLength(8);
  });

  it("merges saved documents into the stored copy and raises the version", async () => {
    const { call, create, owner, plain } = await board();
    const task = (await create()).body.task;
    const path = `/api/v2/tasks/${task.id}/doc`;
    expect((await call("GET", path, plain.token)).body).toEqual({ exists: false, ydoc: null, version: 0 });

    const a = new Y.Doc();
    a.getText("t").insert(0, "from A");
    const b = new Y.Doc();
    b.getText("t").insert(0, "from B");
    const save = (doc: Y.Doc) => call("PUT", path, owner.token, { ydoc: Buffer.from(Y.encodeStateAsUpdate(doc)).toString("base64"), snapshot: {} });
    expect((await save(a)).body.version).toBe(1);
    expect((await save(b)).body.version).toBe(2);
    expect((await call("PUT", path, plain.token, { ydoc: "" })).status).toBe(403);
    expect((await call("PUT", path, owner.token, { ydoc: "AAAA!" })).status).toBe(400);

    const stored = await call("GET", path, plain.token);
    const merged = new Y.Doc();
    Y.applyUpdate(merged, Buffer.from(stored.body.ydoc, "base64"));
    const text = merged.getText("t").toString();
    expect(text).toContain("from A");
    expect(text).toContain("from B");
    expect(stored.body.version).toBe(2);
  });
});
