// The room's names and numbers that the client reads before any call: track sources and
// kinds, room events, connection states, video qualities and the camera encodings. They
// mirror livekit-client's own (roomKinds.test.ts holds them against it), so the stores, the
// processors and the views that name them do not load the media engine itself, which comes
// with the first room (`loadRoomEngine` in room.ts).
import type {
  ConnectionState as EngineConnectionState,
  RoomEvent as EngineRoomEvent,
  Track as EngineTrack,
  VideoQuality as EngineVideoQuality,
} from 'livekit-client';

export const Track = {
  Kind: { Audio: 'audio', Video: 'video', Unknown: 'unknown' },
  Source: { Camera: 'camera', Microphone: 'microphone', ScreenShare: 'screen_share', ScreenShareAudio: 'screen_share_audio', Unknown: 'unknown' },
} as unknown as { readonly Kind: typeof EngineTrack.Kind; readonly Source: typeof EngineTrack.Source };
// eslint-disable-next-line @typescript-eslint/no-namespace -- the engine's own shape: `Track.Source` is a value and a type
export declare namespace Track {
  type Kind = EngineTrack.Kind;
  type Source = EngineTrack.Source;
}

export const RoomEvent = {
  Connected: 'connected',
  Reconnecting: 'reconnecting',
  SignalReconnecting: 'signalReconnecting',
  Reconnected: 'reconnected',
  Disconnected: 'disconnected',
  ConnectionStateChanged: 'connectionStateChanged',
  Moved: 'moved',
  MediaDevicesChanged: 'mediaDevicesChanged',
  ParticipantConnected: 'participantConnected',
  ParticipantDisconnected: 'participantDisconnected',
  TrackPublished: 'trackPublished',
  TrackSubscribed: 'trackSubscribed',
  TrackSubscriptionFailed: 'trackSubscriptionFailed',
  TrackUnpublished: 'trackUnpublished',
  TrackUnsubscribed: 'trackUnsubscribed',
  TrackMuted: 'trackMuted',
  TrackUnmuted: 'trackUnmuted',
  LocalTrackPublished: 'localTrackPublished',
  LocalTrackUnpublished: 'localTrackUnpublished',
  LocalAudioSilenceDetected: 'localAudioSilenceDetected',
  ActiveSpeakersChanged: 'activeSpeakersChanged',
  ParticipantMetadataChanged: 'participantMetadataChanged',
  ParticipantNameChanged: 'participantNameChanged',
  ParticipantAttributesChanged: 'participantAttributesChanged',
  ParticipantActive: 'participantActive',
  RoomMetadataChanged: 'roomMetadataChanged',
  DataReceived: 'dataReceived',
  SipDTMFReceived: 'sipDTMFReceived',
  TranscriptionReceived: 'transcriptionReceived',
  ConnectionQualityChanged: 'connectionQualityChanged',
  TrackStreamStateChanged: 'trackStreamStateChanged',
  TrackSubscriptionPermissionChanged: 'trackSubscriptionPermissionChanged',
  TrackSubscriptionStatusChanged: 'trackSubscriptionStatusChanged',
  AudioPlaybackStatusChanged: 'audioPlaybackChanged',
  VideoPlaybackStatusChanged: 'videoPlaybackChanged',
  MediaDevicesError: 'mediaDevicesError',
  ParticipantPermissionsChanged: 'participantPermissionsChanged',
  SignalConnected: 'signalConnected',
  RecordingStatusChanged: 'recordingStatusChanged',
  ParticipantEncryptionStatusChanged: 'participantEncryptionStatusChanged',
  EncryptionError: 'encryptionError',
  DCBufferStatusChanged: 'dcBufferStatusChanged',
  ActiveDeviceChanged: 'activeDeviceChanged',
  ChatMessage: 'chatMessage',
  LocalTrackSubscribed: 'localTrackSubscribed',
  MetricsReceived: 'metricsReceived',
  DataTrackPublished: 'dataTrackPublished',
  DataTrackUnpublished: 'dataTrackUnpublished',
  LocalDataTrackPublished: 'localDataTrackPublished',
  LocalDataTrackUnpublished: 'localDataTrackUnpublished',
} as unknown as typeof EngineRoomEvent;
export type RoomEvent = EngineRoomEvent;

export const ConnectionState = {
  Disconnected: 'disconnected',
  Connecting: 'connecting',
  Connected: 'connected',
  Reconnecting: 'reconnecting',
  SignalReconnecting: 'signalReconnecting',
} as unknown as typeof EngineConnectionState;
export type ConnectionState = EngineConnectionState;

export const VideoQuality = { LOW: 0, MEDIUM: 1, HIGH: 2 } as unknown as typeof EngineVideoQuality;
export type VideoQuality = EngineVideoQuality;

/** The engine's 16:9 camera presets the settings offer: capture size and encoding. */
export const VideoPresets = {
  h360: { width: 640, height: 360, encoding: { maxBitrate: 450_000, maxFramerate: 20 } },
  h720: { width: 1280, height: 720, encoding: { maxBitrate: 1_700_000, maxFramerate: 30 } },
  h1080: { width: 1920, height: 1080, encoding: { maxBitrate: 3_000_000, maxFramerate: 30 } },
} as const;
