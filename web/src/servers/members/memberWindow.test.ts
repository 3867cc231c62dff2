import { describe, expect, it } from 'vitest';
import { busiestChannel, grownRange, grownWindowEnd, windowSlices } from './memberWindow.ts';

describe('member list window', () => {
  it.each([
    // [last rendered row, window end, total rows, new end]
    [79, 100, 300, null],
    [80, 100, 300, 150],
    [81, 100, 300, 150],
    [130, 150, 300, 200],
    [95, 100, 100, null],
    [99, 100, 90, null],
  ])('row %i of a window ending at %i of %i grows it to %s', (last, end, total, grown) => {
    expect(grownWindowEnd(last, end, total)).toBe(grown);
  });

  it('asks for a window past 1,000 rows in slices of at most 1,000', () => {
    expect(grownRange(150)).toEqual({ start: 0, end: 149 });
    expect(grownRange(1000)).toEqual({ start: 0, end: 999 });
    expect(grownRange(1050)).toEqual({ start: 50, end: 1049 });
    expect(windowSlices(100)).toEqual([{ start: 0, end: 99 }]);
    expect(windowSlices(2050)).toEqual([
      { start: 0, end: 999 },
      { start: 1000, end: 1999 },
      { start: 2000, end: 2049 },
    ]);
  });

  it('picks the voice channel with the most participants, none when all are empty', () => {
    const channels = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
    const counts: Record<string, number> = { a: 2, b: 6, c: 6 };
    expect(busiestChannel(channels, (id) => counts[id] ?? 0)?.id).toBe('b');
    expect(busiestChannel(channels, () => 0)).toBeNull();
  });
});
