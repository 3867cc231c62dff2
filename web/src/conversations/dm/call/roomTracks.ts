// What a direct call's view reads of the media room: both sides' camera and screen tracks, the
// first remote participant, who is speaking, and the peer's microphone, camera and screen flags.
import { Track } from '../../../voice/index.ts';
import { useSnapshot } from 'valtio';
import { liveVideo, remoteList, sourceOn, useRoom } from '../../../calls/index.ts';
import { livekitState, type CallParticipant, type CallRoom } from '../../../voice/index.ts';

/* eslint-disable @typescript-eslint/no-explicit-any -- library tracks */
export interface RoomTracks {
  localVideoTrack: any | null;
  localScreenTrack: any | null;
  remoteVideoTrack: any | null;
  remoteScreenTrack: any | null;
  remoteParticipant: CallParticipant | null;
  localIsSpeaking: boolean;
  remoteIsSpeaking: boolean;
  remoteMicOn: boolean;
  remoteCameraOn: boolean;
  remoteScreenSharing: boolean;
}
/* eslint-enable @typescript-eslint/no-explicit-any */

type RoomLike = Pick<CallRoom, 'remoteParticipants'> & { localParticipant?: CallParticipant | null };

/**
 * The room as the view reads it. A camera counts only while present, unmuted and not ended; a
 * screen while present; a flag while its publication has a track and is not muted.
 */
export function readRoomTracks(room: RoomLike | null, activeSpeakers: readonly string[]): RoomTracks {
  const local = room?.localParticipant ?? null;
  const remote = remoteList(room as CallRoom | null)[0] ?? null;
  const speaking = new Set(activeSpeakers);
  return {
    localVideoTrack: liveVideo(local, Track.Source.Camera),
    localScreenTrack: local?.getTrackPublication(Track.Source.ScreenShare)?.track ?? null,
    remoteVideoTrack: liveVideo(remote, Track.Source.Camera),
    remoteScreenTrack: remote?.getTrackPublication(Track.Source.ScreenShare)?.track ?? null,
    remoteParticipant: remote,
    localIsSpeaking: !!local && speaking.has(local.identity),
    remoteIsSpeaking: !!remote && speaking.has(remote.identity),
    remoteMicOn: sourceOn(remote, Track.Source.Microphone),
    remoteCameraOn: sourceOn(remote, Track.Source.Camera),
    remoteScreenSharing: sourceOn(remote, Track.Source.ScreenShare),
  };
}

/** The room's tracks, read again on the room's events and every 2 seconds. */
export function useRoomTracks(): RoomTracks {
  const room = useRoom();
  const { activeSpeakers } = useSnapshot(livekitState);
  return readRoomTracks(room, activeSpeakers as readonly string[]);
}
