// The `voice` section of the end-to-end page hook (test builds only): rooms join the back end's
// development relay instead of a media server, and a test reads the call state and acts on it.
import { snapshot } from 'valtio';
import { callState } from '../callStore.ts';
import { connectionState } from '../connection.ts';
import { reconnectState } from '../reconnect.ts';
import { livekitState, setRoomConstructor, webrtcUnsupportedMessage } from '../room.ts';
import { voiceState } from '../voiceStore.ts';
import { voiceMediaState } from '../voiceMediaState.ts';
import { requestVoiceChannel, requestVoiceDisconnect, toggleMute, toggleScreenShare } from '../actions.ts';
import type { VoiceTestHooks } from '../../core/testHooks.types.ts';
import { FakeRoom } from './FakeRoom.ts';
import { relayRoom } from './relayClient.ts';

let autoplayBlocked = false;

setRoomConstructor((options) => {
  const room = relayRoom(options);
  room.autoplayBlocked = autoplayBlocked;
  return room;
});

const plain = <T,>(value: unknown): T => JSON.parse(JSON.stringify(value ?? null)) as T;

export function voiceTestHooks(): VoiceTestHooks {
  return {
    marker: FakeRoom.marker,
    state() {
      const room = livekitState.room as FakeRoom | null;
      return plain<Record<string, unknown>>({
        device: snapshot(callState).device,
        region: snapshot(callState).livekit.region,
        connectionState: livekitState.connectionState,
        phase: connectionState.phase,
        attemptId: connectionState.attemptId,
        isMuted: livekitState.isMuted,
        isScreenSharing: livekitState.isScreenSharing,
        participantCount: livekitState.participantCount,
        remote: room ? [...room.remoteParticipants.values()].map((p) => ({ identity: p.identity, micMuted: p.getTrackPublication('microphone' as never)?.isMuted ?? null })) : [],
        localPublications: room ? [...room.localParticipant.trackPublications.values()].map((p) => ({ source: p.source, muted: p.isMuted })) : [],
        voiceStates: snapshot(voiceState).voiceStates,
        reconnect: snapshot(reconnectState),
        media: snapshot(voiceMediaState),
        webrtcUnsupported: webrtcUnsupportedMessage(),
      });
    },
    join: (serverId: string, channelId: string) => requestVoiceChannel({ callId: channelId, serverId, channelId, channelName: null }),
    leave: () => requestVoiceDisconnect(),
    toggleMute: () => toggleMute(),
    toggleScreenShare: () => toggleScreenShare(),
    addRemoteParticipants(identities: string[]) {
      const room = livekitState.room as FakeRoom | null;
      for (const identity of identities) room?.addParticipant(identity, identity);
      return room ? room.remoteParticipants.size : 0;
    },
    setSpeakers(identities: string[]) {
      (livekitState.room as FakeRoom | null)?.setSpeakers(identities);
    },
    /** Rooms made from now on (and the current one) refuse to start audio. */
    blockAutoplay(blocked: boolean) {
      autoplayBlocked = blocked;
      const room = livekitState.room as FakeRoom | null;
      if (room && !blocked) room.autoplayBlocked = false;
    },
  };
}
