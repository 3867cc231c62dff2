// Sends this user's own media flags to the back end ("voiceStateUpdate"), one record in flight at
// a time. Changes made while a record is in flight wait and are merged; a record is delivered only
// when the user's own "VOICE_STATE_UPDATE" confirms it, so an unconfirmed change is sent again
// with the next one. A record sent for an older call, channel or connection attempt is dropped.
import { logger } from '../core/logger.ts';
import { socketService } from '../core/realtime/index.ts';

const log = logger('VoiceStateSync');

export interface VoiceFlags {
  selfMute?: boolean;
  selfDeaf?: boolean;
  selfVideo?: boolean;
  selfStream?: boolean;
}

export interface SyncContext {
  callId: string | null;
  channelId: string | null;
  serverId: string | null;
  connectionId: string | number | null;
}

const FLAG_NAMES = ['selfMute', 'selfDeaf', 'selfVideo', 'selfStream'] as const;
export const IN_FLIGHT_TIMEOUT_MS = 5000;
export const MAX_RETRIES = 2;

const EMPTY_CONTEXT: SyncContext = { callId: null, channelId: null, serverId: null, connectionId: null };

/** Equal when every flag is missing from both or the same in both. */
export function sameFlags(a: VoiceFlags | null, b: VoiceFlags | null): boolean {
  if (!a || !b) return false;
  return FLAG_NAMES.every((name) => a[name] === b[name]);
}

const sameContext = (a: SyncContext, b: SyncContext): boolean =>
  a.callId === b.callId && a.channelId === b.channelId && a.serverId === b.serverId && a.connectionId === b.connectionId;

export type SyncSender = (event: string, payload: Record<string, unknown>) => void;

export class VoiceStateSyncManager {
  private pending: VoiceFlags | null = null;
  private inFlight: { flags: VoiceFlags; context: SyncContext } | null = null;
  private delivered: VoiceFlags | null = null;
  private serverState: VoiceFlags | null = null;
  private retries = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private flushScheduled = false;
  private context: SyncContext = { ...EMPTY_CONTEXT };

  constructor(private readonly send: SyncSender = (event, payload) => void socketService.emit(event, payload)) {}

  /** Merges a change of the local flags and sends it on the next microtask. */
  change(flags: VoiceFlags): void {
    const picked: VoiceFlags = {};
    for (const name of FLAG_NAMES) if (typeof flags[name] === 'boolean') picked[name] = flags[name];
    this.pending = { ...(this.pending ?? {}), ...picked };
    this.schedule();
  }

  setContext(next: Partial<SyncContext>): void {
    const context = { ...EMPTY_CONTEXT, ...next };
    if (sameContext(context, this.context)) return;
    this.context = context;
    if (this.inFlight) {
      log.debug('Context changed — dropping stale in-flight state');
      this.clearInFlight();
    }
    this.retries = 0;
    if (this.pending) this.schedule();
  }

  /** The user's own confirmed state from the back end. */
  confirm(flags: VoiceFlags): void {
    const state: VoiceFlags = {};
    for (const name of FLAG_NAMES) if (typeof flags[name] === 'boolean') state[name] = flags[name];
    this.serverState = state;
    this.retries = 0;
    if (this.inFlight && sameFlags(this.inFlight.flags, state)) {
      this.delivered = this.inFlight.flags;
      this.clearInFlight();
    }
    if (this.pending && sameFlags(this.pending, state)) this.pending = null;
    if (this.pending) this.schedule();
  }

  reset(): void {
    this.pending = null;
    this.clearInFlight();
    this.delivered = null;
    this.serverState = null;
    this.retries = 0;
  }

  /** What tests and diagnostics read. */
  snapshot() {
    return { pending: this.pending, inFlight: this.inFlight, delivered: this.delivered, serverState: this.serverState, retries: this.retries };
  }

  private clearInFlight(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.inFlight = null;
  }

  private schedule(): void {
    if (this.flushScheduled) return;
    this.flushScheduled = true;
    queueMicrotask(() => {
      this.flushScheduled = false;
      this.flush();
    });
  }

  private flush(): void {
    if (!this.pending) return;
    if (this.inFlight && !sameContext(this.inFlight.context, this.context)) {
      log.debug('In-flight state is stale (context mismatch) — dropping');
      this.clearInFlight();
    }
    if (this.inFlight) return;
    const flags = this.pending;
    this.pending = null;
    if (sameFlags(flags, this.delivered) || sameFlags(flags, this.serverState)) return;
    const record = { flags, context: { ...this.context } };
    this.inFlight = record;
    this.send('voiceStateUpdate', { ...flags, callId: this.context.callId ?? null });
    this.timer = setTimeout(() => this.timedOut(record), IN_FLIGHT_TIMEOUT_MS);
  }

  private timedOut(record: { flags: VoiceFlags; context: SyncContext }): void {
    if (this.inFlight !== record) return;
    this.clearInFlight();
    if (this.retries < MAX_RETRIES) {
      this.retries += 1;
      log.warn(`In-flight voice state timed out — retry ${this.retries}/${MAX_RETRIES}`);
      if (!this.pending) this.pending = record.flags;
      this.schedule();
      return;
    }
    log.warn('In-flight voice state timed out — giving up, NOT marking as delivered');
  }
}

export const voiceStateSync = new VoiceStateSyncManager();

/** Reports a change of this user's own flags to the back end. */
export function emitLocalVoiceStateChange(flags: VoiceFlags): void {
  voiceStateSync.change(flags);
}
