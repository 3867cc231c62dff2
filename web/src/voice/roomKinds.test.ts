import * as engine from 'livekit-client';
import { describe, expect, it } from 'vitest';
import { ConnectionState, RoomEvent, Track, VideoPresets, VideoQuality } from './roomKinds.ts';

/** A TypeScript enum's named members (a numeric enum also maps its numbers back to names). */
const named = (values: object) => Object.fromEntries(Object.entries(values).filter(([key]) => !/^\d+$/.test(key)));

describe('the room names the client holds without the media engine', () => {
  it.each([
    ['track sources', Track.Source, engine.Track.Source],
    ['track kinds', Track.Kind, engine.Track.Kind],
    ['room events', RoomEvent, engine.RoomEvent],
    ['connection states', ConnectionState, engine.ConnectionState],
    ['video qualities', VideoQuality, engine.VideoQuality],
  ])('%s are the engine\'s own', (_what, ours, theirs) => {
    expect(ours).toEqual(named(theirs));
  });

  it('camera presets carry the engine\'s sizes and encodings', () => {
    for (const key of ['h360', 'h720', 'h1080'] as const) {
      const preset = engine.VideoPresets[key];
      expect(VideoPresets[key]).toEqual({ width: preset.width, height: preset.height, encoding: preset.encoding });
    }
  });
});
