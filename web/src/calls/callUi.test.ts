import { afterEach, describe, expect, it, vi } from 'vitest';
import { Track, VideoQuality } from 'livekit-client';
import { DEFAULT_UI_PREFS, gridConfig, readUiPrefs, screenClass, uiState, UI_SAVE_DELAY_MS, UI_STORAGE_KEY, updateViewport } from '../voice/callUi.ts';
import { participantMarks } from './CallParticipantList.tsx';
import { classifyGesture, isDoubleTap } from './gestures.ts';
import { requestVideoQualities, wantedVideoQuality } from './videoQuality.ts';

describe('screen class and grid configuration by width', () => {
  it.each([
    [320, 'mobile', { columns: 1, rows: 2, perPage: 2 }],
    [480, 'mobile', { columns: 1, rows: 2, perPage: 2 }],
    [481, 'mobile', { columns: 2, rows: 2, perPage: 4 }],
    [768, 'mobile', { columns: 2, rows: 2, perPage: 4 }],
    [769, 'tablet', { columns: 3, rows: 2, perPage: 6 }],
    [1024, 'tablet', { columns: 3, rows: 2, perPage: 6 }],
    [1025, 'desktop', { columns: 3, rows: 3, perPage: 9 }],
    [1440, 'desktop', { columns: 3, rows: 3, perPage: 9 }],
    [1441, 'desktop', { columns: 4, rows: 3, perPage: 12 }],
  ])('%i pixels: %s', (width, screen, grid) => {
    expect(screenClass(width)).toBe(screen);
    expect(gridConfig(width)).toEqual(grid);
  });
});

describe('stored interface preferences', () => {
  it.each([
    ['nothing stored', null, DEFAULT_UI_PREFS],
    ['not JSON', '{oops', DEFAULT_UI_PREFS],
    ['an array', '[1,2]', DEFAULT_UI_PREFS],
    ['a known field kept, a mistyped one dropped', '{"theme":"light","highContrast":"yes"}', { ...DEFAULT_UI_PREFS, theme: 'light' }],
    [
      'nested fields merge with their defaults',
      '{"mobileSettings":{"controlsAutoHide":false},"performance":{"lowPowerMode":true,"enableBlur":3},"extra":1}',
      { ...DEFAULT_UI_PREFS, mobileSettings: { swipeGesturesEnabled: true, controlsAutoHide: false }, performance: { ...DEFAULT_UI_PREFS.performance, lowPowerMode: true } },
    ],
  ])('%s', (_name, text, expected) => {
    expect(readUiPrefs(text)).toEqual(expected);
  });

  afterEach(() => {
    vi.useRealTimers();
    uiState.highContrast = false;
    localStorage.removeItem(UI_STORAGE_KEY);
  });

  it('writes a change half a second after the last one, preferences only', async () => {
    vi.useFakeTimers();
    localStorage.removeItem(UI_STORAGE_KEY);
    uiState.highContrast = true;
    await Promise.resolve();
    vi.advanceTimersByTime(UI_SAVE_DELAY_MS - 100);
    uiState.fontSize = 'large';
    await Promise.resolve();
    vi.advanceTimersByTime(UI_SAVE_DELAY_MS - 100);
    expect(localStorage.getItem(UI_STORAGE_KEY)).toBeNull();
    vi.advanceTimersByTime(100);
    const stored = JSON.parse(localStorage.getItem(UI_STORAGE_KEY) ?? 'null');
    expect(stored).toMatchObject({ highContrast: true, fontSize: 'large' });
    expect(Object.keys(stored).sort()).toEqual(Object.keys(DEFAULT_UI_PREFS).sort());
    uiState.fontSize = 'medium';
  });

  it('follows the window and shows the tiles and controls again off a phone', () => {
    updateViewport(400, 800);
    Object.assign(uiState, { activeView: 'participants', mobileControlsVisible: false });
    expect(uiState).toMatchObject({ screen: 'mobile', orientation: 'portrait', gridConfig: { perPage: 2 } });
    updateViewport(1600, 900);
    expect(uiState).toMatchObject({ screen: 'desktop', orientation: 'landscape', gridConfig: { perPage: 12 }, activeView: 'video', mobileControlsVisible: true });
  });
});

describe('gestures', () => {
  it.each([
    ['quick swipe left', -60, 10, 300, 'swipe-left'],
    ['quick swipe right', 120, -40, 499, 'swipe-right'],
    ['too slow for a swipe', -120, 0, 500, null],
    ['too short for a swipe', 50, 0, 100, null],
    ['too steep for a swipe', 80, 100, 100, null],
    ['tap', 3, 4, 150, 'tap'],
    ['a tap moved too far', 8, 8, 150, null],
    ['a press held too long', 0, 0, 200, null],
  ])('%s', (_name, dx, dy, ms, expected) => {
    expect(classifyGesture(dx, dy, ms)).toBe(expected);
  });

  it.each([
    [null, 100, false],
    [1000, 1299, true],
    [1000, 1300, false],
  ])('taps at %s and %s: double %s', (previous, now, expected) => {
    expect(isDoubleTap(previous, now)).toBe(expected);
  });
});

describe('participant list marks', () => {
  const room = { mic: true, camera: true, screen: false };
  it.each([
    ['no voice record: the room', null, room],
    ['self-muted in the voice view', { selfMute: true }, { ...room, mic: false }],
    ['server-muted, camera off, streaming', { serverMute: true, selfVideo: false, selfStream: true }, { mic: false, camera: false, screen: true }],
  ])('%s', (_name, record, expected) => {
    expect(participantMarks(room, record)).toEqual(expected);
  });
});

describe('video quality requests', () => {
  it.each([
    [Track.Source.ScreenShare, 'ann', null, VideoQuality.HIGH],
    [Track.Source.Camera, 'ann', 'ann', VideoQuality.HIGH],
    [Track.Source.Camera, 'ann', 'bob', VideoQuality.MEDIUM],
    [Track.Source.Camera, 'ann', null, VideoQuality.MEDIUM],
  ])('%s of %s with %s focused', (source, identity, focused, expected) => {
    expect(wantedVideoQuality(source, identity, focused)).toBe(expected);
  });

  it('asks each subscribed video once per change of wish, and again for a new track', () => {
    const publication = (source: Track.Source, kind = 'video') => ({ kind, source, track: {} as object, setVideoQuality: vi.fn() });
    const camera = publication(Track.Source.Camera);
    const screen = publication(Track.Source.ScreenShare);
    const mic = publication(Track.Source.Microphone, 'audio');
    const ann = { identity: 'ann', trackPublications: new Map<string, unknown>([['c', camera], ['s', screen], ['m', mic]]) };
    const remotes = [ann] as never[];
    requestVideoQualities(remotes, null);
    requestVideoQualities(remotes, null);
    expect(camera.setVideoQuality.mock.calls).toEqual([[VideoQuality.MEDIUM]]);
    expect(screen.setVideoQuality.mock.calls).toEqual([[VideoQuality.HIGH]]);
    expect(mic.setVideoQuality).not.toHaveBeenCalled();
    requestVideoQualities(remotes, 'ann');
    expect(camera.setVideoQuality.mock.calls).toEqual([[VideoQuality.MEDIUM], [VideoQuality.HIGH]]);
    camera.track = {};
    requestVideoQualities(remotes, 'ann');
    expect(camera.setVideoQuality).toHaveBeenCalledTimes(3);
    expect(screen.setVideoQuality).toHaveBeenCalledTimes(1);
  });
});
