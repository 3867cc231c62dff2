// Shared task documents on the socket. A client opening a task page sends "TASK_DOC_JOIN" (read
// access needed) with its state vector; the back end keeps one Yjs copy per open task, sends the
// joiner what the copy holds beyond that vector, and asks an editing joiner for what the copy lacks
// with "TASK_DOC_SYNC_REQUEST" (`to` = "server"). "TASK_DOC_UPDATE" from a joiner with MANAGE_TASKS
// is applied to the copy and relayed to the task's other joiners only; updates from anyone else,
// undecodable ones and those over the size setting are dropped. A "TASK_DOC_SYNC_REPLY" counts only
// from a socket that was asked. The copy is stored a moment after each change and when the last
// joiner leaves, so what was relayed survives a save the client never got to send.
import type { Socket } from "socket.io";
import * as Y from "yjs";
import type { AppContext } from "../context.js";
import { hasMoreThan, isYjsUpdate, loadTaskDoc, mergeInto, missingFrom, storeTaskDoc, storedDocument, type StoredTaskDoc } from "../domain/taskDocs.js";
import { taskAccess } from "../domain/tasks.js";
import { HttpError } from "../errors.js";

/** The name a sync request gives as its `to` when the back end's copy is the asker. */
export const SERVER_PEER = "server";
/** Open task documents one socket may join at once. */
const MAX_JOINED_PER_SOCKET = 20;

type Payload = Record<string, unknown>;
type Ack = (answer: unknown) => void;

interface Joiner {
  userId: string;
}

interface OpenDoc {
  taskId: string;
  doc: Y.Doc;
  version: number;
  joiners: Map<Socket, Joiner>;
  /** Sockets asked for what the copy lacks, whose reply is still awaited. */
  asked: Set<Socket>;
  timer: NodeJS.Timeout | null;
  dirty: boolean;
}

const invalid = (message: string) => new HttpError(400, "VALIDATION_ERROR", message);

function textOf(payload: Payload, name: string, max: number): string {
  const value = payload[name];
  if (typeof value !== "string" || value === "" || value.length > max) throw invalid(`"${name}" must be text.`);
  return value;
}

const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

export class TaskDocRelay {
  private readonly open = new Map<string, OpenDoc>();

  constructor(private readonly ctx: AppContext) {}

  private get maxUpdateBytes(): number {
    return this.ctx.config.tasks.docMaxUpdateBytes;
  }

  /** Decoded update bytes, or null for anything that is not a Yjs update within the size setting. */
  decode(value: unknown): Uint8Array | null {
    if (typeof value !== "string" || !BASE64.test(value) || value.length > Math.ceil(this.maxUpdateBytes / 3) * 4) return null;
    const bytes = new Uint8Array(Buffer.from(value, "base64"));
    if (bytes.byteLength > this.maxUpdateBytes || !isYjsUpdate(bytes)) return null;
    return bytes;
  }

  private openDoc(taskId: string): OpenDoc {
    let entry = this.open.get(taskId);
    if (!entry) {
      const stored = loadTaskDoc(this.ctx.db, taskId);
      entry = {
        taskId,
        doc: storedDocument(this.ctx.db, taskId),
        version: stored?.version ?? 0,
        joiners: new Map(),
        asked: new Set(),
        timer: null,
        dirty: false,
      };
      this.open.set(taskId, entry);
    }
    return entry;
  }

  private send(socket: Socket, event: string, payload: Payload): void {
    socket.emit(event, payload);
  }

  /** Sends `update` to every joiner of the task but `except`. */
  private relay(entry: OpenDoc, update: Uint8Array, except: Socket | null): void {
    const payload = { taskId: entry.taskId, update: Buffer.from(update).toString("base64") };
    for (const socket of entry.joiners.keys()) if (socket !== except) this.send(socket, "TASK_DOC_UPDATE", payload);
  }

  private changed(entry: OpenDoc): void {
    entry.dirty = true;
    if (entry.timer) clearTimeout(entry.timer);
    entry.timer = setTimeout(() => {
      entry.timer = null;
      this.store(entry);
    }, this.ctx.config.tasks.docStoreDelayMs);
    entry.timer.unref?.();
  }

  private store(entry: OpenDoc, snapshot: string | null = null): number {
    if (entry.timer) clearTimeout(entry.timer);
    entry.timer = null;
    if (!entry.dirty && snapshot === null) return entry.version;
    const version = storeTaskDoc(this.ctx.db, entry.taskId, Y.encodeStateAsUpdate(entry.doc), snapshot, Date.now());
    entry.dirty = false;
    if (version !== null) entry.version = version;
    return entry.version;
  }

  private canEdit(taskId: string, userId: string): boolean {
    try {
      taskAccess(this.ctx.db, taskId, userId, "MANAGE_TASKS");
      return true;
    } catch {
      return false;
    }
  }

  join(socket: Socket, userId: string, payload: Payload): void {
    const taskId = textOf(payload, "taskId", 64);
    const { task } = taskAccess(this.ctx.db, taskId, userId, "READ_TASKS");
    for (const name of ["serverId", "channelId"] as const) {
      const given = payload[name];
      const actual = name === "serverId" ? task.server_id : task.channel_id;
      if (typeof given === "string" && given !== "" && given !== actual) throw new HttpError(404, "TASK_NOT_FOUND", "Task not found.");
    }
    const sv = payload.sv === undefined || payload.sv === null || payload.sv === "" ? null : this.decodeVector(payload.sv);
    const entry = this.openDoc(task.id);
    if (!entry.joiners.has(socket) && this.joinedBy(socket) >= MAX_JOINED_PER_SOCKET) {
      throw new HttpError(429, "TOO_MANY_DOCUMENTS", `A connection follows at most ${MAX_JOINED_PER_SOCKET} task documents at once.`);
    }
    entry.joiners.set(socket, { userId });
    const missing = missingFrom(entry.doc, sv);
    if (missing) this.send(socket, "TASK_DOC_UPDATE", { taskId: task.id, update: Buffer.from(missing).toString("base64") });
    if (sv && hasMoreThan(sv, entry.doc) && this.canEdit(task.id, userId)) {
      entry.asked.add(socket);
      this.send(socket, "TASK_DOC_SYNC_REQUEST", {
        taskId: task.id,
        to: SERVER_PEER,
        sv: Buffer.from(Y.encodeStateVector(entry.doc)).toString("base64"),
      });
    }
  }

  private decodeVector(value: unknown): Uint8Array {
    if (typeof value !== "string" || !BASE64.test(value) || value.length > 1_000_000) throw invalid('"sv" must be a Base64 state vector.');
    const bytes = new Uint8Array(Buffer.from(value, "base64"));
    try {
      Y.decodeStateVector(bytes);
    } catch {
      throw invalid('"sv" must be a Base64 state vector.');
    }
    return bytes;
  }

  private joinedBy(socket: Socket): number {
    let count = 0;
    for (const entry of this.open.values()) if (entry.joiners.has(socket)) count++;
    return count;
  }

  /** An edit from a joiner: applied and relayed when the sender may edit; otherwise dropped. */
  update(socket: Socket, userId: string, payload: Payload): void {
    const entry = typeof payload.taskId === "string" ? this.open.get(payload.taskId) : undefined;
    if (!entry || !entry.joiners.has(socket)) return;
    const update = this.decode(payload.update);
    if (!update || !this.canEdit(entry.taskId, userId)) return;
    const added = mergeInto(entry.doc, update);
    if (!added) return;
    this.relay(entry, added, socket);
    this.changed(entry);
  }

  /** A peer's answer to a sync request: only from a socket that was asked, only for the back end. */
  syncReply(socket: Socket, userId: string, payload: Payload): void {
    const entry = typeof payload.taskId === "string" ? this.open.get(payload.taskId) : undefined;
    if (!entry || !entry.asked.has(socket) || payload.to !== SERVER_PEER) return;
    entry.asked.delete(socket);
    const update = this.decode(payload.update);
    if (!update || !this.canEdit(entry.taskId, userId)) return;
    const added = mergeInto(entry.doc, update);
    if (!added) return;
    this.relay(entry, added, socket);
    this.changed(entry);
  }

  leave(socket: Socket, taskId: unknown): void {
    if (typeof taskId !== "string") return;
    const entry = this.open.get(taskId);
    if (entry) this.drop(entry, socket);
  }

  /** The socket went away: it leaves every document it had joined. */
  disconnected(socket: Socket): void {
    for (const entry of [...this.open.values()]) if (entry.joiners.has(socket)) this.drop(entry, socket);
  }

  private drop(entry: OpenDoc, socket: Socket): void {
    entry.joiners.delete(socket);
    entry.asked.delete(socket);
    if (entry.joiners.size > 0) return;
    this.store(entry);
    entry.doc.destroy();
    this.open.delete(entry.taskId);
  }

  /** The document as stored or, while open, as the copy holds it now. */
  snapshot(taskId: string): StoredTaskDoc | null {
    const entry = this.open.get(taskId);
    if (!entry) return loadTaskDoc(this.ctx.db, taskId);
    if (entry.dirty) this.store(entry);
    return { ydoc: Y.encodeStateAsUpdate(entry.doc), version: entry.version };
  }

  /**
   * A whole-document save: merged into the copy (never replacing it), what it added relayed to the
   * joiners, and stored at once. Answers the stored version.
   */
  save(taskId: string, update: Uint8Array, snapshot: string | null): number {
    if (!isYjsUpdate(update)) throw invalid('"ydoc" is not a document update.');
    const entry = this.open.get(taskId);
    if (entry) {
      const added = mergeInto(entry.doc, update);
      if (added) {
        this.relay(entry, added, null);
        entry.dirty = true;
      }
      return this.store(entry, snapshot);
    }
    const doc = storedDocument(this.ctx.db, taskId);
    try {
      mergeInto(doc, update);
      return storeTaskDoc(this.ctx.db, taskId, Y.encodeStateAsUpdate(doc), snapshot, Date.now()) ?? 0;
    } finally {
      doc.destroy();
    }
  }

  /** The task is gone: its copy is dropped without storing. */
  forget(taskId: string): void {
    const entry = this.open.get(taskId);
    if (!entry) return;
    if (entry.timer) clearTimeout(entry.timer);
    entry.doc.destroy();
    this.open.delete(taskId);
  }
}

const relays = new WeakMap<AppContext, TaskDocRelay>();

export function taskDocRelay(ctx: AppContext): TaskDocRelay {
  let relay = relays.get(ctx);
  if (!relay) relays.set(ctx, (relay = new TaskDocRelay(ctx)));
  return relay;
}

const isRecord = (value: unknown): value is Payload => typeof value === "object" && value !== null && !Array.isArray(value);

/** The per-socket handlers (a realtime module). */
export function registerTaskDocEvents(socket: Socket, ctx: AppContext): void {
  const hub = ctx.realtime!;
  const relay = taskDocRelay(ctx);
  socket.on("disconnect", () => relay.disconnected(socket));

  const on = (event: string, run: (userId: string, payload: Payload) => void) =>
    socket.on(event, (payload: unknown, ...rest: unknown[]) => {
      const ack = typeof rest.at(-1) === "function" ? (rest.at(-1) as Ack) : undefined;
      const conn = hub.connectionOf(socket);
      if (!conn?.userId) return;
      try {
        run(conn.userId, isRecord(payload) ? payload : {});
        ack?.({ success: true });
      } catch (error) {
        if (!(error instanceof HttpError)) hub.log.error({ err: error, event }, "realtime event failed");
        const why = error instanceof HttpError ? error : new HttpError(500, "INTERNAL_ERROR", "The event could not be handled.");
        if (ack) ack({ success: false, error: why.code, message: why.message });
        else socket.emit("error", { event, error: why.code, message: why.message });
      }
    });

  on("TASK_DOC_JOIN", (userId, p) => relay.join(socket, userId, p));
  on("TASK_DOC_UPDATE", (userId, p) => relay.update(socket, userId, p));
  on("TASK_DOC_SYNC_REPLY", (userId, p) => relay.syncReply(socket, userId, p));
  on("TASK_DOC_LEAVE", (_userId, p) => relay.leave(socket, p.taskId));
}
