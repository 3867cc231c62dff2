// The local participant's microphone, camera and screen-share states, its connection quality and
// the sampled round trip to the media server, for the user panel.
import { useEffect, useState } from 'react';
import { LATENCY, sampleRoomPing } from './latency.ts';

export interface RoomMediaStatus {
  isMicMuted: boolean;
  isCameraOn: boolean;
  isScreenSharing: boolean;
  connectionQuality: string;
  currentPing: number | null;
  pingHistory: number[];
}

interface StatusParticipant {
  isMicrophoneEnabled?: boolean;
  isCameraEnabled?: boolean;
  isScreenShareEnabled?: boolean;
  connectionQuality?: string;
  on?(event: string, listener: (...args: unknown[]) => void): unknown;
  off?(event: string, listener: (...args: unknown[]) => void): unknown;
}

interface StatusRoom {
  localParticipant?: StatusParticipant | null;
}

const EMPTY: RoomMediaStatus = { isMicMuted: true, isCameraOn: false, isScreenSharing: false, connectionQuality: 'unknown', currentPing: null, pingHistory: [] };

const MEDIA_EVENTS = ['trackMuted', 'trackUnmuted', 'localTrackPublished', 'localTrackUnpublished'];

/**
 * Starts sampling the room's round trip: at once, then every 2 s while the page is visible; a
 * page coming back samples at once. Returns the stop.
 */
export function startLatencySampling(room: unknown, onSample: (ping: number) => void): () => void {
  let timer: ReturnType<typeof setInterval> | null = null;
  let stopped = false;
  const sample = () => {
    void sampleRoomPing(room).then((ping) => {
      if (!stopped && ping !== null) onSample(ping);
    });
  };
  const start = () => {
    if (timer) return;
    sample();
    timer = setInterval(sample, LATENCY.sampleEveryMs);
  };
  const stop = () => {
    if (timer) clearInterval(timer);
    timer = null;
  };
  const onVisibility = () => (document.hidden ? stop() : start());
  document.addEventListener('visibilitychange', onVisibility);
  if (!document.hidden) start();
  return () => {
    stopped = true;
    stop();
    document.removeEventListener('visibilitychange', onVisibility);
  };
}

export function useRoomMediaStatus(room: StatusRoom | null | undefined): RoomMediaStatus {
  const participant = room?.localParticipant ?? null;
  // Each state remembers the participant it belongs to: another participant starts from scratch.
  const [media, setMedia] = useState(() => ({ owner: participant, value: readMedia(participant) }));
  const [pings, setPings] = useState<{ owner: unknown; current: number | null; history: number[] }>({ owner: null, current: null, history: [] });

  useEffect(() => {
    if (!participant) return;
    const refresh = () => setMedia({ owner: participant, value: readMedia(participant) });
    const events = [...MEDIA_EVENTS, 'connectionQualityChanged'];
    for (const event of events) participant.on?.(event, refresh);
    return () => {
      for (const event of events) participant.off?.(event, refresh);
    };
  }, [participant]);

  useEffect(() => {
    if (!participant || !room) return;
    return startLatencySampling(room, (ping) =>
      setPings((before) => {
        const history = before.owner === participant ? before.history : [];
        return { owner: participant, current: ping, history: [...history, ping].slice(-LATENCY.historyLength) };
      }),
    );
  }, [room, participant]);

  if (!participant) return EMPTY;
  const mediaNow = media.owner === participant ? media.value : readMedia(participant);
  const mine = pings.owner === participant;
  return { ...mediaNow, currentPing: mine ? pings.current : null, pingHistory: mine ? pings.history : [] };
}

function readMedia(participant: StatusParticipant | null) {
  if (!participant) return { isMicMuted: true, isCameraOn: false, isScreenSharing: false, connectionQuality: 'unknown' };
  return {
    isMicMuted: !participant.isMicrophoneEnabled,
    isCameraOn: Boolean(participant.isCameraEnabled),
    isScreenSharing: Boolean(participant.isScreenShareEnabled),
    connectionQuality: participant.connectionQuality ?? 'unknown',
  };
}
