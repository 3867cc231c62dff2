// Which quality the call view asks of remote video: screen shares and the focused participant's
// video high, other cameras medium (as they were subscribed).
import { useEffect } from 'react';
import { Track, VideoQuality } from '../voice/index.ts';
import type { CallParticipant, CallRoom } from '../voice/index.ts';

export function wantedVideoQuality(source: Track.Source | string, identity: string, focused: string | null): VideoQuality {
  return source === Track.Source.ScreenShare || (focused !== null && identity === focused) ? VideoQuality.HIGH : VideoQuality.MEDIUM;
}

interface QualityPublication {
  kind?: string;
  source: Track.Source | string;
  track?: unknown;
  setVideoQuality?(quality: VideoQuality): void;
}

// What was last asked of each publication, so an unchanged wish is not sent again.
// A new track of the publication (a fresh subscription) starts from the subscription's medium.
const asked = new WeakMap<object, { track: unknown; quality: VideoQuality }>();

/** Asks each subscribed remote video publication for the quality it should have now. */
export function requestVideoQualities(remotes: CallParticipant[], focused: string | null): void {
  for (const participant of remotes) {
    const publications = (participant as { trackPublications?: Map<string, QualityPublication> }).trackPublications;
    if (!publications) continue;
    for (const publication of publications.values()) {
      if (publication.kind !== 'video' || !publication.track || !publication.setVideoQuality) continue;
      const quality = wantedVideoQuality(publication.source, participant.identity, focused);
      const last = asked.get(publication);
      if (last && last.track === publication.track && last.quality === quality) continue;
      asked.set(publication, { track: publication.track, quality });
      try {
        publication.setVideoQuality(quality);
      } catch {
        // A publication that went away meanwhile needs nothing.
      }
    }
  }
}

/** Keeps the asked qualities in step with the focus and the room's tracks. */
export function useVideoQualities(room: CallRoom | null, remotes: CallParticipant[], focused: string | null, tracksVersion: unknown): void {
  useEffect(() => {
    if (room) requestVideoQualities(remotes, focused);
  }, [room, remotes, focused, tracksVersion]);
}
