import { Track } from 'livekit-client';
import { describe, expect, it } from 'vitest';
import { readRoomTracks } from './roomTracks.ts';

type Pub = { track: { isMuted?: boolean; mediaStreamTrack?: { readyState: string } } | null; isMuted?: boolean };
const live = (): Pub => ({ track: { mediaStreamTrack: { readyState: 'live' } } });

function person(identity: string, pubs: Partial<Record<Track.Source, Pub>>) {
  return { identity, sid: identity, trackPublications: new Map(), isMicrophoneEnabled: false, isCameraEnabled: false, isScreenShareEnabled: false, getTrackPublication: (source: Track.Source) => pubs[source] };
}

const room = (local: ReturnType<typeof person> | null, ...remotes: ReturnType<typeof person>[]) => ({ localParticipant: local, remoteParticipants: new Map(remotes.map((r) => [r.identity, r])) }) as never;

describe('what the direct call reads of the room', () => {
  it('has nothing without a room', () => {
    expect(readRoomTracks(null, [])).toMatchObject({ remoteParticipant: null, localVideoTrack: null, remoteMicOn: false, localIsSpeaking: false });
  });

  it.each([
    ['a live camera counts', { [Track.Source.Camera]: live() }, { remoteVideoTrack: true, remoteCameraOn: true }],
    ['a muted camera does not', { [Track.Source.Camera]: { ...live(), isMuted: true } }, { remoteVideoTrack: false, remoteCameraOn: false }],
    ['an ended camera is no video, though its flag is on', { [Track.Source.Camera]: { track: { mediaStreamTrack: { readyState: 'ended' } } } }, { remoteVideoTrack: false, remoteCameraOn: true }],
    ['a screen counts while present', { [Track.Source.ScreenShare]: { ...live(), isMuted: true } }, { remoteScreenTrack: true, remoteScreenSharing: false }],
    ['a microphone publication without a track is off', { [Track.Source.Microphone]: { track: null } }, { remoteMicOn: false }],
    ['an unmuted microphone is on', { [Track.Source.Microphone]: live() }, { remoteMicOn: true }],
  ])('%s', (_name, pubs, expected) => {
    const read = readRoomTracks(room(person('me', {}), person('peer', pubs)), []);
    const seen = Object.fromEntries(Object.keys(expected).map((key) => {
      const value = read[key as keyof typeof read];
      return [key, typeof value === 'boolean' ? value : value !== null];
    }));
    expect(seen).toEqual(expected);
  });

  it('takes the first remote participant and who is speaking', () => {
    const read = readRoomTracks(room(person('me', { [Track.Source.Camera]: live() }), person('peer', {}), person('late', {})), ['me', 'late']);
    expect(read.remoteParticipant?.identity).toBe('peer');
    expect([read.localIsSpeaking, read.remoteIsSpeaking, read.localVideoTrack !== null]).toEqual([true, false, true]);
  });
});
