// The phase of the current call for its sounds, the ring volume, and the synthesised tones of the
// connecting and outgoing ringing phases.
import { settingsState } from '../voice/index.ts';
import type { Call } from '../core/records/index.ts';

export type SoundPhase = 'hidden' | 'connecting' | 'outgoing_ringing' | 'inCall';

export interface PhaseInput {
  userId: string | null;
  currentCallId: string | null;
  isJoining: boolean;
  isConnected: boolean;
  isInCall: boolean;
  call: Pick<Call, 'status' | 'initiatorId'> | null;
  pendingRinging: readonly string[];
}

export function soundPhase({ userId, currentCallId, isJoining, isConnected, isInCall, call, pendingRinging }: PhaseInput): SoundPhase {
  if (!currentCallId || !userId || !call || call.status === 'ended') return 'hidden';
  if (isJoining) return 'connecting';
  if (isConnected || isInCall) return call.initiatorId === userId && pendingRinging.length > 0 ? 'outgoing_ringing' : 'inCall';
  return 'hidden';
}

interface RingSettings {
  ringVolume?: number;
  silentRinging?: boolean;
}

/** The ring volume 0..1 (100 when unset), or null when ringing is silent. */
export function ringVolume(sound: RingSettings = settingsState.soundSettings as RingSettings): number | null {
  if (sound.silentRinging) return null;
  const value = typeof sound.ringVolume === 'number' && Number.isFinite(sound.ringVolume) ? sound.ringVolume : 100;
  return Math.min(1, Math.max(0, value / 100));
}

/** One beat of a phase's tone, on a fresh context; answers the context so the caller can close it. */
export function playPhaseTone(context: AudioContext, phase: 'connecting' | 'outgoing_ringing', volume: number): void {
  const now = context.currentTime;
  const gain = context.createGain();
  gain.connect(context.destination);
  gain.gain.setValueAtTime(0, now);
  const frequencies = phase === 'connecting' ? [600] : [440, 480];
  const [peak, rise, hold, end] = phase === 'connecting' ? [volume * 0.03, 0.1, 0.3, 0.5] : [volume * 0.08, 0.05, 2, 2.05];
  gain.gain.linearRampToValueAtTime(peak, now + rise);
  gain.gain.setValueAtTime(peak, now + hold);
  gain.gain.linearRampToValueAtTime(0, now + end);
  for (const frequency of frequencies) {
    const oscillator = context.createOscillator();
    oscillator.type = 'sine';
    oscillator.frequency.value = frequency;
    oscillator.connect(gain);
    oscillator.start(now);
    oscillator.stop(now + end);
  }
}

export const PHASE_PERIOD_MS = { connecting: 2000, outgoing_ringing: 4000 } as const;
