// A task's shared document: loaded from the back end, joined over the
// realtime socket (own updates out, others' in with the origin "remote", sync
// requests answered), re-joined and re-read after a reconnect, and saved as a
// whole 900 ms after the last change, never two saves at once. The document
// library loads with the first document shown, not with the page.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type * as Y from 'yjs';
import { logger } from '../logger.ts';
import { onDemand } from '../util/index.ts';
import { socketService } from '../realtime/index.ts';
import { getTaskDoc, putTaskDoc } from './actions.ts';
import { base64ToBytes, bytesToBase64 } from './properties.ts';

const log = logger('useTaskDoc');

export const SAVE_DELAY_MS = 900;
export const REMOTE = 'remote';

export type TaskDocStatus = 'loading' | 'ready' | 'error';

export interface TaskDocHandle {
  /** Null only while the document library loads (the status is "loading" then). */
  ydoc: Y.Doc | null;
  status: TaskDocStatus;
  saving: boolean;
  saveFailed: boolean;
  version: number;
  scheduleSave: (snapshot: unknown) => void;
  flush: () => void;
  reload: () => void;
}

/** The minimal socket the hook needs (the socket service in the app). */
export interface TaskDocSocket {
  on(event: string, listener: (payload: unknown) => void): () => void;
  emit(event: string, payload: unknown): boolean;
}

type Yjs = typeof Y;

const yjs = onDemand<Yjs>(() => import('yjs'));

/** The document library once loaded; a failed load counts for the load it belongs to. */
function useYjs(load: number): { Y: Yjs | null; failedLoad: number | null } {
  const [Y, setY] = useState<Yjs | null>(yjs.loaded());
  const [failedLoad, setFailedLoad] = useState<number | null>(null);
  useEffect(() => {
    if (Y) return;
    let current = true;
    yjs.load().then(
      (module) => current && setY(module),
      (error: unknown) => {
        if (!current) return;
        log.error('Failed to load the document library:', error);
        setFailedLoad(load);
      },
    );
    return () => {
      current = false;
    };
  }, [Y, load]);
  return { Y, failedLoad };
}

const record = (value: unknown): Record<string, unknown> | null =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : null;

/** The save machinery of one document: debounce, one follow-up while a save runs. */
class Saver {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private running = false;
  private followUp = false;
  private snapshot: unknown = null;
  /** Kept current by the hook: saves happen only for an editor, once the document is loaded. */
  editable = false;
  loaded = false;

  constructor(
    private readonly Y: Yjs,
    private readonly taskId: string,
    private readonly doc: Y.Doc,
    private readonly report: (state: { saving?: boolean; saveFailed?: boolean; version?: number }) => void,
  ) {}

  update(editable: boolean, loaded: boolean): void {
    this.editable = editable;
    this.loaded = loaded;
  }

  markLoaded(): void {
    this.loaded = true;
  }

  get pending(): boolean {
    return this.timer !== null;
  }

  schedule(snapshot: unknown): void {
    if (!this.editable) return;
    this.snapshot = snapshot;
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.save();
    }, SAVE_DELAY_MS);
  }

  flush(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    void this.save();
  }

  async save(): Promise<void> {
    if (!this.editable || !this.loaded) return;
    if (this.running) {
      this.followUp = true;
      return;
    }
    this.running = true;
    this.report({ saving: true });
    // The bytes are taken now: a save flushed on leaving still has the document.
    const ydoc = bytesToBase64(this.Y.encodeStateAsUpdate(this.doc));
    try {
      const version = await putTaskDoc(this.taskId, ydoc, this.snapshot ?? {});
      this.report({ version, saveFailed: false });
    } catch (error) {
      log.error('Failed to save task doc:', error);
      this.report({ saveFailed: true });
    } finally {
      this.running = false;
      this.report({ saving: false });
      if (this.followUp) {
        this.followUp = false;
        void this.save();
      }
    }
  }
}

export function useTaskDoc(
  taskId: string,
  canEdit: boolean,
  serverId: string | null | undefined,
  channelId: string | null | undefined,
  socket: TaskDocSocket = socketService,
): TaskDocHandle {
  const [loads, setLoads] = useState(0);
  const { Y, failedLoad } = useYjs(loads);
  const ydoc = useMemo(() => (Y ? new Y.Doc({ guid: taskId }) : null), [Y, taskId]);
  // The load's outcome, for the document and load it belongs to (anything else is still loading).
  const [loaded, setLoaded] = useState<{ doc: Y.Doc; load: number; status: TaskDocStatus } | null>(null);
  const [saving, setSaving] = useState(false);
  const [saveFailed, setSaveFailed] = useState(false);
  const [version, setVersion] = useState(0);
  const status: TaskDocStatus =
    failedLoad === loads && !Y ? 'error' : loaded && loaded.doc === ydoc && loaded.load === loads ? loaded.status : 'loading';

  const saver = useMemo(
    () =>
      Y && ydoc
        ? new Saver(Y, taskId, ydoc, (state) => {
            if (state.saving !== undefined) setSaving(state.saving);
            if (state.saveFailed !== undefined) setSaveFailed(state.saveFailed);
            if (state.version !== undefined) setVersion(state.version);
          })
        : null,
    [Y, taskId, ydoc],
  );
  useEffect(() => {
    saver?.update(canEdit, status === 'ready');
  });

  // The document lives as long as its task is shown; a pending save goes out first. (A
  // development double mount re-attaches before the check runs.)
  const attached = useRef<Y.Doc | null>(null);
  useEffect(() => {
    if (!saver || !ydoc) return;
    attached.current = ydoc;
    return () => {
      attached.current = null;
      if (saver.pending) saver.flush();
      queueMicrotask(() => {
        if (attached.current !== ydoc) ydoc.destroy();
      });
    };
  }, [saver, ydoc]);

  // 1. Load.
  useEffect(() => {
    if (!Y || !saver || !ydoc) return;
    let current = true;
    getTaskDoc(taskId).then(
      (snapshot) => {
        if (!current) return;
        if (snapshot.exists && snapshot.ydoc) Y.applyUpdate(ydoc, base64ToBytes(snapshot.ydoc), REMOTE);
        setVersion(snapshot.version);
        saver.markLoaded();
        setLoaded({ doc: ydoc, load: loads, status: 'ready' });
      },
      (error: unknown) => {
        if (!current) return;
        log.error('Failed to load task doc:', error);
        setLoaded({ doc: ydoc, load: loads, status: 'error' });
      },
    );
    return () => {
      current = false;
    };
  }, [Y, taskId, ydoc, loads, saver]);

  // 2 to 7. Join, relay and leave.
  const ready = status === 'ready';
  useEffect(() => {
    if (!ready || !Y || !ydoc || !serverId || !channelId) return;
    const join = () =>
      socket.emit('TASK_DOC_JOIN', { taskId, serverId, channelId, sv: bytesToBase64(Y.encodeStateVector(ydoc)) });
    const onUpdate = (payload: unknown) => {
      const p = record(payload);
      if (!p || p.taskId !== taskId || typeof p.update !== 'string') return;
      try {
        Y.applyUpdate(ydoc, base64ToBytes(p.update), REMOTE);
      } catch (error) {
        log.error('Failed to apply a remote update', error);
      }
    };
    const onSyncRequest = (payload: unknown) => {
      const p = record(payload);
      if (!p || p.taskId !== taskId || typeof p.to !== 'string' || typeof p.sv !== 'string') return;
      try {
        const update = Y.encodeStateAsUpdate(ydoc, base64ToBytes(p.sv));
        socket.emit('TASK_DOC_SYNC_REPLY', { taskId, to: p.to, update: bytesToBase64(update) });
      } catch (error) {
        log.error('Failed to answer a sync request', error);
      }
    };
    const onAuthenticated = (payload: unknown) => {
      if (record(payload)?.success === false) return;
      join();
      getTaskDoc(taskId).then(
        (snapshot) => {
          if (snapshot.ydoc) Y.applyUpdate(ydoc, base64ToBytes(snapshot.ydoc), REMOTE);
        },
        (error: unknown) => log.error('Failed to re-read the document after a reconnect', error),
      );
    };
    const onLocal = (update: Uint8Array, origin: unknown) => {
      if (origin === REMOTE) return;
      socket.emit('TASK_DOC_UPDATE', { taskId, update: bytesToBase64(update) });
    };
    const off = [
      socket.on('TASK_DOC_UPDATE', onUpdate),
      socket.on('TASK_DOC_SYNC_REQUEST', onSyncRequest),
      socket.on('authenticated', onAuthenticated),
    ];
    ydoc.on('update', onLocal);
    join();
    return () => {
      for (const unsubscribe of off) unsubscribe();
      ydoc.off('update', onLocal);
      socket.emit('TASK_DOC_LEAVE', { taskId });
    };
  }, [ready, Y, taskId, serverId, channelId, ydoc, socket]);

  const scheduleSave = useCallback((snapshot: unknown) => saver?.schedule(snapshot), [saver]);
  const flush = useCallback(() => saver?.flush(), [saver]);
  const reload = useCallback(() => setLoads((n) => n + 1), []);

  return { ydoc, status, saving, saveFailed, version, scheduleSave, flush, reload };
}
