// The call view waits for its room: connected, it shows the tiles and the controls; a room that
// never connects gives the connection error after 35 seconds.
import { act, cleanup as unmount, fireEvent, render, screen, within } from '@testing-library/react';
import { Track, VideoQuality } from 'livekit-client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '@lingui/react';
import { MemoryRouter } from 'react-router';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { clearDevice } from '../voice/callStore.ts';
import { cleanup, connectToRoom, initializeRoom, livekitState, pinParticipant, setRoomConstructor } from '../voice/room.ts';
import { uiState, updateViewport } from '../voice/callUi.ts';
import { FakeRoom } from '../voice/fake/FakeRoom.ts';
import { VideoConference } from './VideoConference.tsx';
import { ParticipantView, type ParticipantViewProps } from './ParticipantView.tsx';

const token = `x.${btoa(JSON.stringify({ sub: 'me', name: 'Me', video: { canPublishSources: ['microphone'] } })).replace(/=+$/, '')}.y`;

type ViewProps = Omit<Parameters<typeof VideoConference>[0], 'callId'>;

function view(callId: string, handlers: ViewProps = {}) {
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
  updateViewport(1280, 720);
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

async function connected(callId: string): Promise<FakeRoom> {
  const room = new FakeRoom();
  await initializeRoom('ws://x', token, `call-${callId}`, room);
  await connectToRoom();
  return room;
}

describe('VideoConference participants', () => {
  it('lists the participants with their connection, pins on a press and keeps a local volume', async () => {
    const room = await connected('c2');
    view('c2', { showParticipantList: true });
    await act(async () => {
      room.addParticipant('ann', 'Ann');
      room.setConnectionQuality('ann', 'excellent');
    });
    const list = await screen.findByTestId('call-participant-list');
    const rows = await within(list).findAllByTestId('call-list-row');
    expect(rows.map((row) => row.getAttribute('data-identity'))).toEqual(['me', 'ann']);
    expect(within(rows[0]).getByText('Me (You)')).toBeTruthy();
    expect(within(rows[0]).queryByLabelText('Adjust volume')).toBeNull();
    const ann = rows[1];
    expect(within(ann).getByLabelText('Connection: excellent')).toBeTruthy();
    expect(within(ann).getByText('An')).toBeTruthy();

    fireEvent.click(within(ann).getByLabelText('Adjust volume'));
    fireEvent.click(within(ann).getByText('Mute locally'));
    expect(await within(ann).findByText('Unmute locally')).toBeTruthy();
    expect(within(within(ann).getByLabelText('Adjust volume')).getByText('0%')).toBeTruthy();

    fireEvent.click(within(ann).getByTitle('Pin Ann'));
    expect(livekitState).toMatchObject({ layout: 'focus', focusedParticipant: 'ann', layoutOverride: true });
  });

  it('tells of participants joining and leaving, and draws tiles of its own when given', async () => {
    const room = await connected('c5');
    const onParticipantJoined = vi.fn();
    const onParticipantLeft = vi.fn();
    view('c5', { onParticipantJoined, onParticipantLeft, CustomParticipantTile: ({ participant }: ParticipantViewProps) => <div data-testid="own-tile">{participant.identity}</div> });
    await screen.findByTestId('call-view');
    await act(async () => void room.addParticipant('ann', 'Ann'));
    expect((await screen.findAllByTestId('own-tile')).map((tile) => tile.textContent)).toEqual(['me', 'ann']);
    await act(async () => room.removeParticipant('ann'));
    expect(onParticipantJoined).toHaveBeenCalledWith(expect.objectContaining({ identity: 'ann' }));
    expect(onParticipantLeft).toHaveBeenCalledWith(expect.objectContaining({ identity: 'ann' }));
  });

  it('a change of speaker redraws only the tiles whose ring changes', async () => {
    const room = await connected('c6');
    const renders: string[] = [];
    const Counted = (props: ParticipantViewProps) => {
      renders.push(props.participant.identity);
      return <ParticipantView {...props} />;
    };
    view('c6', { CustomParticipantTile: Counted });
    await act(async () => {
      for (const name of ['ann', 'bob', 'cy']) {
        room.addParticipant(name, name);
        room.publishRemote(name, Track.Source.Microphone);
      }
    });
    await vi.waitFor(() => expect(screen.getAllByTestId('call-tile')).toHaveLength(4));
    // The joins' last updates land before counting starts.
    await act(async () => {});
    renders.length = 0;
    await act(async () => room.setSpeakers(['ann']));
    await act(async () => room.setSpeakers(['bob']));
    expect(renders).toEqual([]);
    expect(document.querySelector('.call-tile--speaking')?.getAttribute('data-identity')).toBe('bob');
  });

  it('asks high quality of the focused camera and of screen shares, medium of other cameras', async () => {
    const room = await connected('c3');
    view('c3');
    let camera: ReturnType<FakeRoom['publishRemote']>;
    let screenShare: ReturnType<FakeRoom['publishRemote']>;
    await act(async () => {
      room.addParticipant('ann', 'Ann');
      room.addParticipant('bob', 'Bob');
      camera = room.publishRemote('ann', Track.Source.Camera);
      room.publishRemote('bob', Track.Source.Camera);
    });
    await screen.findAllByTestId('call-tile');
    expect(camera!.videoQuality).toBe(VideoQuality.MEDIUM);
    await act(async () => pinParticipant('ann'));
    expect(camera!.videoQuality).toBe(VideoQuality.HIGH);
    await act(async () => pinParticipant(null));
    expect(camera!.videoQuality).toBe(VideoQuality.MEDIUM);
    await act(async () => {
      screenShare = room.publishRemote('bob', Track.Source.ScreenShare);
    });
    expect(screenShare!.videoQuality).toBe(VideoQuality.HIGH);
  });

  it('on a phone, swipes between the tiles and the list and a tap hides the controls', async () => {
    updateViewport(400, 800);
    const room = await connected('c4');
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 400 });
    try {
      view('c4', { enableGestures: true, autoHideControls: true });
      await act(async () => void room.addParticipant('ann', 'Ann'));
      const body = await screen.findByTestId('call-view-body');
      const press = (from: [number, number], to: [number, number], ms: number) => {
        const now = performance.now();
        const clock = vi.spyOn(performance, 'now').mockReturnValue(now);
        fireEvent.pointerDown(body, { clientX: from[0], clientY: from[1] });
        clock.mockReturnValue(now + ms);
        fireEvent.pointerUp(body, { clientX: to[0], clientY: to[1] });
        clock.mockRestore();
      };
      expect(livekitState.isMobile).toBe(true);
      await act(async () => press([300, 200], [200, 220], 200));
      expect(await screen.findByTestId('call-participant-list')).toBeTruthy();
      expect(screen.queryByTestId('call-grid')).toBeNull();
      await act(async () => press([100, 200], [200, 200], 200));
      expect(await screen.findByTestId('call-grid')).toBeTruthy();
      await act(async () => press([100, 200], [102, 201], 50));
      expect(uiState.mobileControlsVisible).toBe(false);
      await vi.waitFor(() => expect(screen.queryByTestId('call-controls')).toBeNull());
      await act(async () => press([100, 200], [100, 200], 50));
      expect(await screen.findByTestId('call-controls')).toBeTruthy();
    } finally {
      Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1024 });
    }
  });
});
