// User events: changes to the signed-in user's own record and to others'
// (announced to the views as the window event "userUpdated"), primary tags,
// note changes from the user's other tabs, and revoked sessions. A revoked
// session signs this client out only when the event names this client's own
// session; signing out elsewhere never ends this one.
import { getSessionId } from '../auth/index.ts';
import { authState } from '../auth/index.ts';
import { forceLocalLogout } from '../auth/index.ts';
import { logger } from '../logger.ts';
import { attach, type ProcessorRouter } from '../router/index.ts';
import { isObject, type Json } from '../records/index.ts';
import { updateNoteFromEvent } from './notes.ts';
import { invalidateProfile } from './profileCache.ts';

const log = logger('userProc');

function isMe(id: unknown): boolean {
  const user = authState.user;
  return typeof id === 'string' && id !== '' && !!user && (id === user.$id || id === user.id);
}

function announce(detail: Json): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent('userUpdated', { detail }));
}

export function handleUserUpdate(payload: unknown): void {
  if (!isObject(payload)) return;
  const id = payload.id ?? payload.userId;
  if ((isMe(id) || isMe(payload.$id)) && authState.user) {
    try {
      const { _seq: _ignored, ...fields } = payload;
      Object.assign(authState.user, fields, { id: authState.user.id, $id: authState.user.$id });
    } catch (error) {
      log.error('USER_UPDATE auth store error:', error);
    }
  }
  announce(payload);
}

export function handlePrimaryTagUpdate(payload: unknown): void {
  if (!isObject(payload) || typeof payload.userId !== 'string' || !payload.userId) return;
  const userId = payload.userId;
  if (isMe(userId) && authState.user) authState.user.primaryTag = isObject(payload.primaryTag) ? payload.primaryTag : null;
  invalidateProfile(userId);
  announce({ id: userId, userId, primaryTag: payload.primaryTag });
}

export function handleUserNoteUpdate(payload: unknown): void {
  if (!isObject(payload)) return;
  const userId = typeof payload.id === 'string' && payload.id ? payload.id : payload.user_id;
  if (typeof userId === 'string' && userId) updateNoteFromEvent(userId, payload.note ?? null);
}

export function handleSessionRevoked(payload: unknown): void {
  const event: Json = isObject(payload) ? payload : {};
  const revoked = typeof event.sessionId === 'string' ? event.sessionId : '';
  const mine = getSessionId();
  if (!revoked || !mine || revoked !== mine) {
    log.info('SESSION_REVOKED for another session, ignoring');
    return;
  }
  const reason = typeof event.reason === 'string' && event.reason ? event.reason : '';
  log.warn('SESSION_REVOKED received, forcing logout:', reason || 'server-initiated');
  forceLocalLogout(`socket: ${reason || 'session revoked'}`);
}

export function registerUserProcessors(router: ProcessorRouter): void {
  attach(router, 'USER_UPDATE', handleUserUpdate);
  attach(router, 'USER_PRIMARY_TAG_UPDATE', handlePrimaryTagUpdate);
  attach(router, 'USER_NOTE_UPDATE', handleUserNoteUpdate);
  attach(router, 'SESSION_REVOKED', handleSessionRevoked);
}
