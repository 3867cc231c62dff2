// The signalling client: turns a call id into media-server credentials over the realtime socket
// ("voiceConnect" answered by "VOICE_SERVER_UPDATE" or "voiceError"), and tells the back end when
// this device leaves ("voiceDisconnect") or wants everything cleared ("voiceForceReset").
import { authState } from '../core/auth/index.ts';
import { logger } from '../core/logger.ts';
import { socketService } from '../core/realtime/index.ts';

const log = logger('VoiceSignalling');

export const SIGNALLING_WAIT_MS = 10_000;
const STALE_CONNECT_MS = 20_000;

export interface VoiceServerUpdate {
  callId: string;
  token: string;
  endpoint?: string | null;
  connectionId?: string | null;
  region?: unknown;
}

export class VoiceSignallingError extends Error {
  constructor(
    message: string,
    readonly code?: string,
  ) {
    super(message);
  }
}

type Handler = (...args: unknown[]) => void;

class SignallingClient {
  private handlers = new Map<Handler, { event: string; wrapped: Handler }>();
  private lastConnectAttempt = 0;

  /** Resolves once the realtime socket is connected and authenticated. */
  connect(): Promise<void> {
    if (socketService.connected) return Promise.resolve();
    const userId = authState.user?.$id ?? authState.user?.id;
    if (!userId) return Promise.reject(new Error('Not signed in — no realtime connection for voice'));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        off();
        reject(new Error('Realtime connection unavailable (10s)'));
      }, SIGNALLING_WAIT_MS);
      const off = socketService.on('authenticated', () => {
        clearTimeout(timer);
        off();
        resolve();
      });
      if (Date.now() - this.lastConnectAttempt > STALE_CONNECT_MS) {
        this.lastConnectAttempt = Date.now();
        socketService.refresh();
      }
    });
  }

  /** Asks for the credentials of a call; rejects with the refusal's message and code. */
  async voiceConnect(callId: string, context: { serverId?: string | null; channelId?: string | null }, flags: Record<string, boolean | undefined>): Promise<VoiceServerUpdate> {
    await this.connect();
    return new Promise((resolve, reject) => {
      let done = false;
      const finish = () => {
        done = true;
        clearTimeout(timer);
        offUpdate();
        offError();
      };
      const offUpdate = this.on('VOICE_SERVER_UPDATE', (payload) => {
        const update = payload as VoiceServerUpdate | null;
        if (done || update?.callId !== callId) return;
        finish();
        resolve(update);
      });
      const offError = this.on('voiceError', (payload) => {
        const refusal = (payload ?? {}) as { callId?: string; code?: string; message?: string };
        if (done || (refusal.callId && refusal.callId !== callId)) return;
        finish();
        reject(new VoiceSignallingError(refusal.message || 'Voice connect failed', refusal.code));
      });
      const timer = setTimeout(() => {
        if (done) return;
        finish();
        reject(new Error('Voice connect timed out (10s)'));
      }, SIGNALLING_WAIT_MS);
      const sent = socketService.emit('voiceConnect', {
        callId,
        serverId: context.serverId ?? null,
        channelId: context.channelId ?? null,
        selfMute: flags.selfMute ?? false,
        selfDeaf: flags.selfDeaf ?? false,
        selfVideo: flags.selfVideo ?? false,
        selfStream: flags.selfStream ?? false,
      });
      if (!sent) {
        finish();
        reject(new Error('Voice signalling unavailable'));
      }
    });
  }

  voiceDisconnect(callId: string | null = null, connectionId: string | null = null): void {
    try {
      socketService.emit('voiceDisconnect', { callId, connectionId });
    } catch (error) {
      log.warn('Socket voice disconnect failed (non-critical):', error);
    }
  }

  async voiceForceReset(): Promise<{ ok: boolean; cleared?: string[]; error?: string }> {
    if (!socketService.connected) return { ok: false, error: 'not_connected' };
    try {
      const answer = await socketService.emitAsync<{ ok?: boolean; cleared?: string[] } | undefined>('voiceForceReset', {});
      return answer ? { ok: answer.ok === true, cleared: answer.cleared ?? [] } : { ok: false, error: 'no_response' };
    } catch (error) {
      return { ok: false, error: error instanceof Error && error.message ? error.message : 'force_reset_failed' };
    }
  }

  /** Subscribes once per handler; a throwing handler is swallowed. */
  on(event: string, handler: Handler): () => void {
    if (!this.handlers.has(handler)) {
      const wrapped: Handler = (...args) => {
        try {
          handler(...args);
        } catch (error) {
          log.warn(`Handler for ${event} failed:`, error);
        }
      };
      this.handlers.set(handler, { event, wrapped });
      socketService.on(event, wrapped);
    }
    return () => this.off(event, handler);
  }

  off(event: string, handler: Handler): void {
    const entry = this.handlers.get(handler);
    if (!entry || entry.event !== event) return;
    socketService.off(event, entry.wrapped);
    this.handlers.delete(handler);
  }

  emit(event: string, payload?: unknown): boolean {
    return socketService.emit(event, payload);
  }

  cleanup(): void {
    for (const [handler, { event }] of [...this.handlers]) this.off(event, handler);
  }
}

export const signallingClient = new SignallingClient();
