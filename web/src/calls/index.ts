// The call interface and what sits around it: the call view of channels and direct calls, the
// incoming-call cards with their ringtone, the call sounds, the floating call indicator and the
// voice or video channel view; and the pieces a direct conversation's own call view builds on
// (the video of one track, the room's participants and tracks, the zoom steps).
export { VelmorVideoCall } from './VelmorVideoCall.tsx';
export { VideoConference } from './VideoConference.tsx';
export { IncomingCallNotification } from './IncomingCallNotification.tsx';
export { GlobalCallSounds } from './GlobalCallSounds.tsx';
export { FloatingCallIndicator } from './FloatingCallIndicator.tsx';
export { VideoChannel, VoiceChannelKindView } from './VideoChannel.tsx';
export { CallControlBar } from './CallControlBar.tsx';
export { ServerVoiceMenuSection } from './ServerVoiceMenuSection.tsx';
export { VideoTrackView } from './ParticipantView.tsx';
export { clampZoom, ZOOM_STEP } from './zoom.ts';
export { liveVideo, remoteList, sourceOn, useRoom } from './roomHooks.ts';
