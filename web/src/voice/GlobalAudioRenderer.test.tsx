// The hidden players follow the room's subscribed audio, at each participant's gain; a browser
// that holds autoplay back gets the playback button until one press lets the audio through.
import { act, cleanup as unmount, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Track } from 'livekit-client';
import { activateBaseLocale } from '../settings/i18n.ts';
import { I18nProvider } from '@lingui/react';
import { i18n } from '@lingui/core';
import { callState, clearDevice } from './callStore.ts';
import { cleanup, connectToRoom, initializeRoom, livekitState, setRoomConstructor } from './room.ts';
import { FakeRoom, type FakeTrack } from './fake/FakeRoom.ts';
import { GlobalAudioRenderer } from './GlobalAudioRenderer.tsx';
import { settingsState } from './settings.ts';

const token = `x.${btoa(JSON.stringify({ sub: 'me', video: { canPublishSources: ['microphone'] } })).replace(/=+$/, '')}.y`;

beforeEach(() => {
  activateBaseLocale();
  (globalThis as { RTCPeerConnection?: unknown }).RTCPeerConnection = function RTCPeerConnection() {};
  setRoomConstructor((options) => new FakeRoom(options));
  HTMLMediaElement.prototype.play = () => Promise.resolve();
  HTMLMediaElement.prototype.pause = () => {};
});

afterEach(async () => {
  unmount();
  clearDevice();
  await cleanup();
  settingsState.audioSettings.speakerVolume = 100;
});

describe('GlobalAudioRenderer', () => {
  it('plays each subscribed audio track at its gain, shows the playback button while autoplay is held back', async () => {
    const room = new FakeRoom();
    room.autoplayBlocked = true;
    await initializeRoom('ws://x', token, 'call-c1', room);
    await connectToRoom();
    callState.device.isInCall = true;
    settingsState.audioSettings.speakerVolume = 50;
    room.addParticipant('ann');
    const published = room.publishRemote('ann', Track.Source.Microphone)!;
    render(
      <I18nProvider i18n={i18n}>
        <GlobalAudioRenderer />
      </I18nProvider>,
    );
    await act(async () => {});
    const track = published.track as FakeTrack;
    expect(track.attached).toHaveLength(1);
    expect(track.volume).toBe(0.5);
    const button = await screen.findByTestId('audio-playback-button');
    room.autoplayBlocked = false;
    await act(async () => fireEvent.click(button));
    expect(screen.queryByTestId('audio-playback-button')).toBeNull();

    act(() => room.unpublishRemote('ann', Track.Source.Microphone));
    expect(track.attached).toHaveLength(0);
    expect(livekitState.room).toBe(room);
  });
});
