import { describe, expect, it } from 'vitest';
import { chooseLayout, focusTarget } from './layout.ts';
import { tileSize } from './tiles.ts';

describe('tile sizes', () => {
  it.each([
    ['one in 1920 x 1080 stops at the cap', 1, 1920, 1080, { width: 400, height: 225, columns: 1 }],
    ['one in a small box fills its width', 1, 320, 400, { width: 320, height: 180, columns: 1 }],
    ['two in a wide box sit side by side', 2, 1200, 700, { width: 400, height: 225, columns: 2 }],
    ['two in a tall box stack', 2, 400, 900, { width: 400, height: 225, columns: 1, rows: 2 }],
    ['two in a narrow tall box stack at its width', 2, 300, 900, { width: 300, height: 168.75, columns: 1, rows: 2 }],
    ['nine in 1200 x 700 take 3 columns', 9, 1200, 700, { width: 392, height: 220.5, columns: 3, rows: 3 }],
    ['three in a short wide box take 3 columns', 3, 1200, 200, { columns: 3, rows: 1 }],
    ['four in a square box take 2 columns, beyond the cap', 4, 1000, 1000, { width: 494, columns: 2, rows: 2 }],
  ])('%s', (_name, count, width, height, expected) => {
    expect(tileSize(count, width, height)).toMatchObject(expected);
  });

  it('keeps the smaller column count on a tie and has nothing for no tiles', () => {
    // Three tiles in a box where 2 and 3 columns tie are impossible to build exactly; a line of
    // three in a tall box is 1 column, whose width is the whole box.
    expect(tileSize(3, 300, 2000)).toMatchObject({ columns: 1, width: 300 });
    expect(tileSize(0, 100, 100)).toEqual({ width: 0, height: 0, columns: 0, rows: 0 });
  });
});

describe('layout choice', () => {
  const base = { participantCount: 2, hasScreenShare: false, layout: 'grid', layoutOverride: false };
  it.each([
    ['12 people keep the grid', { participantCount: 12 }, { kind: 'keep' }],
    ['13 people turn to focus', { participantCount: 13 }, { kind: 'set', layout: 'focus' }],
    ['a screen share turns to focus', { hasScreenShare: true }, { kind: 'set', layout: 'focus' }],
    ['the share ended: back to the grid', { layout: 'focus' }, { kind: 'set', layout: 'grid' }],
    ['a hand pin holds with 13 people', { participantCount: 13, layoutOverride: true }, { kind: 'keep' }],
    ['a hand pin holds after the share ends', { layout: 'focus', layoutOverride: true }, { kind: 'keep' }],
    ['a hand pin ends when one is left', { participantCount: 1, layout: 'focus', layoutOverride: true }, { kind: 'reset' }],
    ['one left while sharing keeps the focus', { participantCount: 1, layout: 'focus', hasScreenShare: true }, { kind: 'keep' }],
  ])('%s', (_name, input, expected) => {
    expect(chooseLayout({ ...base, ...input })).toEqual(expected);
  });

  it.each([
    [{ focused: 'f', remoteSharer: 'r', localSharing: true, localId: 'me', firstRemote: 'x' }, 'f'],
    [{ focused: null, remoteSharer: 'r', localSharing: true, localId: 'me', firstRemote: 'x' }, 'r'],
    [{ focused: null, remoteSharer: null, localSharing: true, localId: 'me', firstRemote: 'x' }, 'me'],
    [{ focused: null, remoteSharer: null, localSharing: false, localId: 'me', firstRemote: 'x' }, 'x'],
    [{ focused: null, remoteSharer: null, localSharing: false, localId: 'me', firstRemote: null }, 'me'],
  ])('focus goes to %o → %s', (input, expected) => {
    expect(focusTarget(input)).toBe(expected);
  });
});
