// The connection manager: numbers every attempt to connect the media room, so that the result of
// an older attempt (credentials, a connected room, a failure) can never become current. One start
// per second, one connect in flight.
import { proxy } from 'valtio';
import { logger } from '../core/logger.ts';
import { socketService } from '../core/realtime/index.ts';
import { connectToRoom, detachAndDisconnect, initializeRoom, livekitState } from './room.ts';

const log = logger('VoiceConnectionManager');

export const MIN_START_INTERVAL_MS = 1000;
export const CREDENTIAL_WAIT_MS = 5000;
const CONFIRM_RETRY_MS = 1000;
const CONFIRM_RETRIES = 5;

export type ConnectionPhase = 'idle' | 'awaiting_credentials' | 'connecting' | 'connected' | 'reconnecting' | 'error' | 'disconnecting';

function defaults() {
  return {
    phase: 'idle' as ConnectionPhase,
    attemptId: 0,
    connectionId: null as string | null,
    channelId: null as string | null,
    serverId: null as string | null,
    roomName: null as string | null,
    livekitUrl: null as string | null,
    livekitToken: null as string | null,
    disconnectReason: null as string | null,
    error: null as string | null,
    lastConnectTime: 0,
    isLocalDisconnecting: false,
  };
}

export const connectionState = proxy(defaults());

let inFlight = false;
let credentialTimer: ReturnType<typeof setTimeout> | null = null;

function clearCredentialTimer(): void {
  if (credentialTimer) clearTimeout(credentialTimer);
  credentialTimer = null;
}

/** Starts a new attempt; null when one started less than a second ago or a connect is in flight. */
export function startConnection(channelId: string | null, serverId: string | null): number | null {
  const now = Date.now();
  if (now - connectionState.lastConnectTime < MIN_START_INTERVAL_MS) {
    log.warn('Connection throttled — too soon after last attempt');
    return null;
  }
  if (inFlight) {
    log.warn('Connection already in flight — ignoring');
    return null;
  }
  clearCredentialTimer();
  const attemptId = connectionState.attemptId + 1;
  Object.assign(connectionState, {
    attemptId,
    phase: 'awaiting_credentials',
    channelId,
    serverId,
    error: null,
    disconnectReason: null,
    isLocalDisconnecting: false,
    lastConnectTime: now,
  });
  credentialTimer = setTimeout(() => {
    credentialTimer = null;
    if (connectionState.attemptId !== attemptId || connectionState.phase !== 'awaiting_credentials') return;
    log.warn(`Voice server timeout — no credentials received in ${CREDENTIAL_WAIT_MS}ms`);
    connectionState.phase = 'error';
    connectionState.error = 'Voice server did not respond in time';
  }, CREDENTIAL_WAIT_MS);
  log.info(`Connection started (attempt ${attemptId}, channel ${channelId || 'DM'})`);
  return attemptId;
}

function confirmConnection(attemptId: number, roomName: string, retriesLeft: number): void {
  if (connectionState.attemptId !== attemptId) return;
  const payload = { callId: roomName.replace(/^call-/, ''), connectionId: connectionState.connectionId };
  if (socketService.isConnected && socketService.emit('voiceConnectionConfirmed', payload)) return;
  if (retriesLeft <= 0) return;
  setTimeout(() => confirmConnection(attemptId, roomName, retriesLeft - 1), CONFIRM_RETRY_MS);
}

/** Connects the room of an attempt; true when it connected and the attempt is still current. */
export async function handleCredentialsReceived(attemptId: number, url: string | null, token: string | null, roomName: string): Promise<boolean> {
  if (attemptId !== connectionState.attemptId) {
    log.warn('Credentials received for stale attempt — ignoring');
    return false;
  }
  clearCredentialTimer();
  if (!url || !token) {
    log.error('Missing LiveKit URL or token');
    connectionState.phase = 'error';
    connectionState.error = 'Missing voice server credentials';
    return false;
  }
  Object.assign(connectionState, { livekitUrl: url, livekitToken: token, roomName, phase: 'connecting' });
  inFlight = true;
  const previous = livekitState.room;
  if (previous) await detachAndDisconnect(previous);
  let room: unknown = null;
  try {
    room = await initializeRoom(url, token, roomName);
    await connectToRoom();
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    log.error(`Connection failed: ${message}`);
    if (attemptId === connectionState.attemptId) {
      inFlight = false;
      connectionState.phase = 'error';
      connectionState.error = message;
    }
    return false;
  }
  if (attemptId !== connectionState.attemptId) {
    // A newer attempt took over while this room connected: it must not stay.
    if (room) await detachAndDisconnect(room as Parameters<typeof detachAndDisconnect>[0]);
    return false;
  }
  inFlight = false;
  connectionState.phase = 'connected';
  log.info(`Connected to room ${roomName} (attempt ${attemptId})`);
  confirmConnection(attemptId, roomName, CONFIRM_RETRIES);
  return true;
}

/** Discards the running connect: its result will belong to an older attempt. */
export function supersedeInFlight(): void {
  if (!inFlight) return;
  connectionState.attemptId += 1;
  inFlight = false;
  log.info('In-flight connect superseded by an intentional move');
}

export function markReconnecting(attemptId: number): void {
  if (attemptId !== connectionState.attemptId) return;
  connectionState.phase = 'reconnecting';
  log.info('Reconnecting...');
}

export function markReconnected(attemptId: number): void {
  if (attemptId !== connectionState.attemptId) return;
  connectionState.phase = 'connected';
  log.info('Reconnected');
}

export async function disconnect(reason = 'user'): Promise<void> {
  Object.assign(connectionState, { isLocalDisconnecting: reason === 'user', phase: 'disconnecting', disconnectReason: reason });
  clearCredentialTimer();
  log.info(`Disconnected (reason: ${reason})`);
  const room = livekitState.room;
  try {
    if (room) await room.disconnect();
  } catch (error) {
    log.error('Error during disconnect:', error);
  }
  Object.assign(connectionState, {
    phase: 'idle',
    connectionId: null,
    channelId: null,
    serverId: null,
    roomName: null,
    livekitUrl: null,
    livekitToken: null,
    error: null,
  });
  inFlight = false;
  // The room's own disconnect event arrives during the disconnect and must still read as local.
  queueMicrotask(() => (connectionState.isLocalDisconnecting = false));
}

export function handleUnexpectedDisconnect(attemptId: number, reason: string | null): void {
  if (attemptId !== connectionState.attemptId || connectionState.isLocalDisconnecting) return;
  log.warn(`Unexpected disconnect: ${reason}`);
  Object.assign(connectionState, { phase: 'error', disconnectReason: 'error', error: reason || 'Connection lost' });
  inFlight = false;
}

export function resetConnectionState(): void {
  clearCredentialTimer();
  inFlight = false;
  Object.assign(connectionState, defaults());
}

/** Runs the handler only while its attempt is current. */
export function createGuardedHandler<A extends unknown[]>(attemptId: number, handler: (...args: A) => void): (...args: A) => void {
  return (...args: A) => {
    if (attemptId !== connectionState.attemptId) {
      log.debug(`Stale handler skipped (attempt ${attemptId}, current ${connectionState.attemptId})`);
      return;
    }
    handler(...args);
  };
}

export const isConnectInFlight = (): boolean => inFlight;
