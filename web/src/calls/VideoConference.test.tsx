// The call view waits for its room: connected, it shows the tiles and the controls; a room that
// never connects gives the connection error after 35 seconds.
import { act, cleanup as unmount, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '@lingui/react';
import { MemoryRouter } from 'react-router';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { clearDevice } from '../voice/callStore.ts';
import { cleanup, connectToRoom, initializeRoom, livekitState, setRoomConstructor } from '../voice/room.ts';
import { FakeRoom } from '../voice/fake/FakeRoom.ts';
import { VideoConference } from './VideoConference.tsx';

const token = `x.${btoa(JSON.stringify({ sub: 'me', name: 'Me', video: { canPublishSources: ['microphone'] } })).replace(/=+$/, '')}.y`;

function view(callId: string, handlers: { onError?: (error: Error) => void; onConnected?: () => void } = {}) {
  return render(
    <I18nProvider i18n={i18n}>
      <MemoryRouter>
        <VideoConference callId={callId} {...handlers} />
      </MemoryRouter>
    </I18nProvider>,
  );
}

beforeEach(() => {
  activateBaseLocale();
  (globalThis as { RTCPeerConnection?: unknown }).RTCPeerConnection = function RTCPeerConnection() {};
  setRoomConstructor((options) => new FakeRoom(options));
});

afterEach(async () => {
  unmount();
  vi.useRealTimers();
  clearDevice();
  await cleanup();
});

describe('VideoConference', () => {
  it('shows "Connection Error" when the room never connects within 35 seconds', () => {
    vi.useFakeTimers();
    const onError = vi.fn();
    view('never', { onError });
    expect(screen.getByText('Connecting to room...')).toBeTruthy();
    act(() => void vi.advanceTimersByTime(34_900));
    expect(screen.queryByText('Connection Error')).toBeNull();
    act(() => void vi.advanceTimersByTime(100));
    expect(screen.getByText('Connection Error')).toBeTruthy();
    expect(screen.getByText('Connection timed out. The call may have ended or the server is unreachable.')).toBeTruthy();
    expect(onError).toHaveBeenCalledTimes(1);
  });

  it('shows the tiles of a connected room, once per participant, and tells it once', async () => {
    const room = new FakeRoom();
    await initializeRoom('ws://x', token, 'call-c1', room);
    await connectToRoom();
    const onConnected = vi.fn();
    view('c1', { onConnected });
    await act(async () => {
      room.addParticipant('ann', 'Ann');
    });
    expect(await screen.findByTestId('call-view')).toBeTruthy();
    const tiles = await screen.findAllByTestId('call-tile');
    expect(tiles.map((tile) => tile.getAttribute('data-identity')).sort()).toEqual(['ann', 'me']);
    expect(screen.getByRole('toolbar', { name: 'Call controls' })).toBeTruthy();
    expect(onConnected).toHaveBeenCalledTimes(1);
    expect(livekitState.layout).toBe('grid');
  });
});
