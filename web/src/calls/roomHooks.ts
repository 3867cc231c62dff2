// The media room as the call views read it: re-read on its events and every 2 seconds, since
// participants and tracks live in the room object rather than in a store. Who speaks is read by
// each tile on its own, so a change of speaker redraws only the tiles whose ring changes.
import { useCallback, useEffect, useReducer, useSyncExternalStore } from 'react';
import { RoomEvent, Track } from '../voice/index.ts';
import { useSnapshot } from 'valtio';
import { subscribeKey } from 'valtio/utils';
import { livekitState, type CallParticipant, type CallRoom } from '../voice/index.ts';

const ROOM_EVENTS = [
  RoomEvent.ParticipantConnected,
  RoomEvent.ParticipantDisconnected,
  RoomEvent.TrackSubscribed,
  RoomEvent.TrackUnsubscribed,
  RoomEvent.TrackPublished,
  RoomEvent.TrackUnpublished,
  RoomEvent.LocalTrackPublished,
  RoomEvent.LocalTrackUnpublished,
  RoomEvent.TrackMuted,
  RoomEvent.TrackUnmuted,
  RoomEvent.ConnectionStateChanged,
  RoomEvent.Reconnecting,
  RoomEvent.Reconnected,
  RoomEvent.ParticipantMetadataChanged,
  RoomEvent.ConnectionQualityChanged,
];

export const REROOM_INTERVAL_MS = 2000;

/** The current room; the caller re-renders whenever it changes. */
export function useRoom(): CallRoom | null {
  const snap = useSnapshot(livekitState);
  const room = snap.room as CallRoom | null;
  const [, bump] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (!room) return;
    for (const event of ROOM_EVENTS) room.on(event, bump);
    const timer = setInterval(bump, REROOM_INTERVAL_MS);
    return () => {
      for (const event of ROOM_EVENTS) room.off(event, bump);
      clearInterval(timer);
    };
  }, [room]);
  return room;
}

/* eslint-disable @typescript-eslint/no-explicit-any -- the room's publications are library objects */
/** A live video track of a participant's source: present, not muted, not ended. */
export function liveVideo(participant: CallParticipant | null | undefined, source: Track.Source): any | null {
  const publication = participant?.getTrackPublication(source);
  const track = publication?.track;
  if (!track || publication.isMuted || track.isMuted) return null;
  if (track.mediaStreamTrack && track.mediaStreamTrack.readyState === 'ended') return null;
  return track;
}

/** Whether a source of the participant is on (its publication has a track and is not muted). */
export function sourceOn(participant: CallParticipant | null | undefined, source: Track.Source): boolean {
  const publication = participant?.getTrackPublication(source);
  return !!publication?.track && !publication.isMuted;
}
/* eslint-enable @typescript-eslint/no-explicit-any */

export function remoteList(room: CallRoom | null): CallParticipant[] {
  return room ? ([...room.remoteParticipants.values()] as CallParticipant[]) : [];
}

const onSpeakersChange = (notify: () => void) => subscribeKey(livekitState, 'activeSpeakers', notify);

/** Whether the participant is among the room's active speakers; re-renders only when that flips. */
export function useIsSpeaking(identity: string): boolean {
  const read = useCallback(() => livekitState.activeSpeakers.includes(identity), [identity]);
  return useSyncExternalStore(onSpeakersChange, read, read);
}
