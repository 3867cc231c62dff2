// What the call interface asks of the engine beyond the call actions: participant volumes, the
// layout and its focus, the mobile flag, and the ignore and decline requests.
import { API_ENDPOINTS, apiFetch } from '../core/api/index.ts';
import { callEngine, livekitState, pinParticipant, setLayout, setMobileMode } from './room.ts';

interface AudioService {
  setParticipantVolume?(identity: string, volume: number): void;
  getParticipantVolume?(identity: string): number;
}

const audio = (): AudioService | undefined => callEngine?.services.audio as AudioService | undefined;

/** A participant's volume, 0 to 100 (100 when none is stored). */
export function getParticipantVolume(identity: string): number {
  return livekitState.participantVolumes[identity] ?? audio()?.getParticipantVolume?.(identity) ?? 100;
}

export function setParticipantVolume(identity: string, volume: number): void {
  const service = audio();
  if (service?.setParticipantVolume) service.setParticipantVolume(identity, volume);
  else livekitState.participantVolumes = { ...livekitState.participantVolumes, [identity]: Math.round(Math.min(100, Math.max(0, volume))) };
}

/** Sets the focus without marking it as the user's choice (the automatic layout). */
export function autoFocus(identity: string | null, track: unknown = null): void {
  if (callEngine) callEngine.autoSetFocus(identity, track);
  else if (identity) Object.assign(livekitState, { focusedParticipant: identity, layout: 'focus' });
  else Object.assign(livekitState, { focusedParticipant: null, layout: 'grid' });
}

export function resetLayoutOverride(): void {
  livekitState.layoutOverride = false;
}

export { pinParticipant, setLayout, setMobileMode };

export type { CallParticipant, CallTrackPublication } from './room.ts';

// --- requests of the call views ---------------------------------------------------------

/** Tells the back end the user ignores a ringing call (a failure changes nothing here). */
export function postIgnoreCall(callId: string): void {
  void apiFetch(API_ENDPOINTS.CALLS_V2_IGNORE(callId), { method: 'POST', body: {} }).catch(() => {});
}

/** Tells the back end the user declines a ringing call; throws when it could not be told. */
export async function postDeclineCall(callId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.CALLS_V2_DECLINE(callId), { method: 'POST', body: {} });
}

const avatars = new Map<string, Promise<string | null>>();

/** A call participant's avatar address, fetched once per identity for the page. */
export function participantAvatar(identity: string): Promise<string | null> {
  let pending = avatars.get(identity);
  if (!pending) {
    pending = apiFetch<Record<string, unknown>>(`${API_ENDPOINTS.USER_PROFILE}?userId=${encodeURIComponent(identity)}`)
      .then((body) => {
        const user = (body?.user ?? body?.profile ?? body) as { avatarUrl?: unknown } | null;
        return typeof user?.avatarUrl === 'string' && user.avatarUrl ? user.avatarUrl : null;
      })
      .catch(() => null);
    avatars.set(identity, pending);
  }
  return pending;
}
