// How a new call engine is put together: its media, audio and sound services, and the rules that
// join its room events to the connection manager, the reconnect controller and the device state.
import toast from 'react-hot-toast';
import { requestVoiceChannel, requestVoiceDisconnect, resetDeviceState } from './actions.ts';
import { AudioGainController, CallSoundPlayer, VoiceActivityMonitor } from './audio.ts';
import { connectionState, handleUnexpectedDisconnect, markReconnected, markReconnecting as markAttemptReconnecting } from './connection.ts';
import { describeDisconnectReason } from './errorTaxonomy.ts';
import { MediaController, setMediaPermissionCheck } from './media.ts';
import { setMoveJoin } from './moderation.ts';
import { canScreenShareInCurrentChannel, canUseCameraInCurrentChannel, configurePermissionEffects, followDeviceCall } from './permissionWatch.ts';
import { setDeviceHooks } from './processors.ts';
import { beginFallback, markConnected, markReconnecting } from './reconnect.ts';
import { setEngineServices, type CallEngine } from './room.ts';

function wire(engine: CallEngine): void {
  const { bus } = engine;
  const media = engine.services.media as MediaController;
  const audio = engine.services.audio as AudioGainController;
  void (engine.services.sound as CallSoundPlayer).preload();
  bus.on('room:connected', () => {
    markConnected();
    void media.switchDevices(false);
    void engine.autoEnableMicrophone();
  });
  bus.on('room:reconnecting', () => {
    markAttemptReconnecting(connectionState.attemptId);
    markReconnecting();
  });
  bus.on('connection:reconnected', () => {
    void media.reconcileOnReconnect();
    audio.reapplyAll();
    markReconnected(connectionState.attemptId);
    markConnected();
  });
  bus.on('room:disconnected', ({ reason }) => {
    const phase = connectionState.phase;
    if (connectionState.isLocalDisconnecting || phase === 'idle' || phase === 'disconnecting' || phase === 'connecting') return;
    const described = describeDisconnectReason(reason);
    handleUnexpectedDisconnect(connectionState.attemptId, described.code);
    if (described.serverFinal) {
      if (!described.silent && described.message) toast.error(described.message);
      resetDeviceState();
      return;
    }
    beginFallback(described.code);
  });
  bus.on('audio:speaking-while-muted', () => window.dispatchEvent(new CustomEvent('velmor:speaking-while-muted')));
}

setEngineServices(
  (deps, engine) => ({
    media: new MediaController(deps, engine),
    audio: new AudioGainController(deps),
    audioProcessing: new VoiceActivityMonitor(deps),
    sound: new CallSoundPlayer(deps),
  }),
  wire,
);

setDeviceHooks({
  resetDevice: resetDeviceState,
  reconnect: (_callId, reason) => beginFallback(reason),
});

// Channel rights keep the local media in bounds while the device sits in a server channel.
followDeviceCall();
setMediaPermissionCheck((kind) => (kind === 'camera' ? canUseCameraInCurrentChannel() : canScreenShareInCurrentChannel()));
setMoveJoin(requestVoiceChannel);
configurePermissionEffects({ requestVoiceDisconnect });
