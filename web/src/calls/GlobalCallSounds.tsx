// The sounds of the current call: a soft beat while connecting, the ringback while the other side
// rings, and nothing once in the call. Joins and leaves are marked by the engine's own cues.
import { useEffect } from 'react';
import { useSnapshot } from 'valtio';
import { callState, getCurrentUserId } from '../voice/index.ts';
import { PHASE_PERIOD_MS, playPhaseTone, ringVolume, soundPhase } from './callSounds.ts';

export function GlobalCallSounds() {
  const calls = useSnapshot(callState);
  const { device } = calls;
  const callId = device.currentCallId;
  const phase = soundPhase({
    userId: getCurrentUserId(),
    currentCallId: callId,
    isJoining: device.isJoining,
    isConnected: device.isConnected,
    isInCall: device.isInCall,
    call: callId ? (calls.activeCalls[callId] ?? null) : null,
    pendingRinging: callId ? (calls.pendingRinging[callId] ?? []) : [],
  });

  useEffect(() => {
    if (phase !== 'connecting' && phase !== 'outgoing_ringing') return;
    const volume = ringVolume();
    const AudioContextClass = window.AudioContext as typeof AudioContext | undefined;
    if (volume === null || !AudioContextClass) return;
    let context: AudioContext;
    try {
      context = new AudioContextClass();
    } catch {
      return;
    }
    const beat = () => {
      try {
        playPhaseTone(context, phase, volume);
      } catch {
        // A closed or refused context plays nothing.
      }
    };
    beat();
    const timer = setInterval(beat, PHASE_PERIOD_MS[phase]);
    return () => {
      clearInterval(timer);
      void context.close().catch(() => {});
    };
  }, [phase]);
  return null;
}
