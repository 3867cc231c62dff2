import { describe, expect, it } from 'vitest';
import { clampPan, screenResolutionLabel } from './tileView.ts';

describe('screen resolution label', () => {
  it.each([
    [{ height: 1080, frameRate: 29.97 }, '1080p@30fps'],
    [{ height: 720 }, '720p'],
    [{ height: 720, frameRate: 0 }, '720p'],
    [{ frameRate: 30 }, null],
    [{ height: 0, frameRate: 30 }, null],
    [undefined, null],
  ])('%j → %s', (settings, expected) => {
    expect(screenResolutionLabel(settings)).toBe(expected);
  });
});

describe('pan of a zoomed tile', () => {
  const size = { width: 400, height: 200 };
  it.each([
    ['no zoom, no pan', { x: 50, y: -50 }, 1, { x: 0, y: 0 }],
    ['inside the overhang it stays', { x: 50, y: -20 }, 2, { x: 50, y: -20 }],
    ['past the overhang it stops at the edge', { x: 500, y: -500 }, 2, { x: 200, y: -100 }],
    ['at 5x the overhang is twice the tile', { x: -900, y: 900 }, 5, { x: -800, y: 400 }],
  ])('%s', (_name, offset, zoom, expected) => {
    expect(clampPan(offset, zoom, size)).toEqual(expected);
  });
});
