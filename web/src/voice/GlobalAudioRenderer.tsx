// The hidden audio players of a call: one audio element per subscribed remote audio track, each
// at its participant's gain. When the browser holds autoplay back, a button asks for the click
// that lets the call be heard.
import { useEffect, useRef, useState } from 'react';
import { Trans } from '@lingui/react/macro';
import { RoomEvent } from './roomKinds.ts';
import { useSnapshot } from 'valtio';
import { logger } from '../core/logger.ts';
import { participantGain } from './audio.ts';
import { callState } from './callStore.ts';
import { livekitState, type CallRoom, type CallTrackPublication } from './room.ts';
import { settingsState } from './settings.ts';
import { voiceMediaState } from './voiceMediaState.ts';
import './GlobalAudioRenderer.css';

const log = logger('GlobalAudioRenderer');

const SYNC_EVENTS = [
  RoomEvent.TrackSubscribed,
  RoomEvent.TrackUnsubscribed,
  RoomEvent.TrackMuted,
  RoomEvent.TrackUnmuted,
  RoomEvent.ParticipantConnected,
  RoomEvent.ParticipantDisconnected,
];

interface Player {
  element: HTMLAudioElement;
  track: { detach(element?: HTMLMediaElement): unknown; setVolume?(volume: number): void };
  identity: string;
}

function removePlayer(player: Player): void {
  player.element.pause();
  try {
    player.track.detach(player.element);
  } catch {
    // The track may already be gone.
  }
  player.element.remove();
}

export function GlobalAudioRenderer() {
  const device = useSnapshot(callState).device;
  const lk = useSnapshot(livekitState);
  const media = useSnapshot(voiceMediaState);
  const speakerVolume = useSnapshot(settingsState).audioSettings.speakerVolume;
  const container = useRef<HTMLDivElement>(null);
  const players = useRef(new Map<string, Player>());
  const [blocked, setBlocked] = useState(false);
  const active = device.isInCall || lk.connectionState === 'connected';
  const room = lk.room as CallRoom | null;
  const deafened = media.selfDeaf || media.serverDeafened;

  useEffect(() => {
    const all = players.current;
    if (!active || !room) return;
    const gainOf = (identity: string) => participantGain(settingsState.audioSettings.speakerVolume, livekitState.participantVolumes[identity], voiceMediaState.selfDeaf || voiceMediaState.serverDeafened);
    const sync = () => {
      const wanted = new Set<string>();
      for (const participant of room.remoteParticipants.values()) {
        for (const publication of participant.trackPublications.values() as IterableIterator<CallTrackPublication>) {
          if (publication.kind !== 'audio' || !publication.track || publication.isSubscribed === false) continue;
          wanted.add(publication.trackSid);
          if (all.has(publication.trackSid)) continue;
          const element = document.createElement('audio');
          element.autoplay = true;
          element.setAttribute('playsinline', '');
          element.dataset.identity = participant.identity;
          container.current?.appendChild(element);
          try {
            publication.track.attach(element);
          } catch (error) {
            log.warn('attach() failed:', error);
            element.remove();
            continue;
          }
          log.debug('Created audio element — track:', publication.trackSid);
          element.muted = false;
          void element.play().catch((error: unknown) => log.warn('play() failed:', error));
          publication.track.setVolume?.(gainOf(participant.identity));
          all.set(publication.trackSid, { element, track: publication.track, identity: participant.identity });
        }
      }
      for (const [sid, player] of [...all]) {
        if (wanted.has(sid)) continue;
        removePlayer(player);
        all.delete(sid);
      }
    };
    sync();
    for (const event of SYNC_EVENTS) room.on(event, sync);
    const playback = () => setBlocked(!room.canPlaybackAudio);
    room.on(RoomEvent.AudioPlaybackStatusChanged, playback);
    room.startAudio().then(
      () => setBlocked(false),
      (error: unknown) => {
        log.error('room.startAudio() failed:', error);
        setBlocked(true);
      },
    );
    return () => {
      for (const event of SYNC_EVENTS) room.off(event, sync);
      room.off(RoomEvent.AudioPlaybackStatusChanged, playback);
      for (const player of all.values()) removePlayer(player);
      all.clear();
      setBlocked(false);
    };
  }, [active, room]);

  useEffect(() => {
    for (const player of players.current.values()) {
      player.track.setVolume?.(participantGain(speakerVolume, livekitState.participantVolumes[player.identity], deafened));
    }
  }, [speakerVolume, deafened]);

  const resume = () => {
    room?.startAudio().then(
      () => setBlocked(false),
      (error: unknown) => log.warn('startAudio() retry failed:', error),
    );
  };

  return (
    <div className="global-audio" data-testid="global-audio">
      <div ref={container} hidden />
      {blocked && active && (
        <button type="button" className="global-audio__resume" data-testid="audio-playback-button" onClick={resume}>
          <span aria-hidden="true">🔈</span> <Trans>Your browser is holding the call audio back — click to hear everyone</Trans>
        </button>
      )}
    </div>
  );
}
