import { describe, expect, it } from 'vitest';
import { busiestChannel, grownWindowEnd } from './memberWindow.ts';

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

  it('picks the voice channel with the most participants, none when all are empty', () => {
    const channels = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
    const counts: Record<string, number> = { a: 2, b: 6, c: 6 };
    expect(busiestChannel(channels, (id) => counts[id] ?? 0)?.id).toBe('b');
    expect(busiestChannel(channels, () => 0)).toBeNull();
  });
});
