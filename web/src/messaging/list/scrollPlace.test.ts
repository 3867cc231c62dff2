import { describe, expect, it } from 'vitest';
import type { ScrollRecord } from '../../core/messages/index.ts';
import { findTopVisibleIndex, initialPlacement, nextAtBottom, prependAnchorKey, prependOutcome, type PlacementInput } from './scrollPlace.ts';

const saved = (fields: Partial<ScrollRecord>): ScrollRecord => ({ scrollOffset: 500, isAtBottom: false, scrollSize: 4000, anchorKey: null, anchorOffset: 0, ...fields });

function place(fields: Partial<PlacementInput>, tops: Record<string, number> = {}) {
  return initialPlacement({ hasNewer: false, saved: null, topOf: (key) => tops[key] ?? null, scrollHeight: 4000, hasUnreadDivider: false, ...fields });
}

describe('the at-bottom state', () => {
  it.each([
    // was at bottom, distance, now
    [true, 50, true], // a new message 50 px below keeps the reader at the bottom
    [true, 99, true],
    [true, 100, false],
    [false, 50, false], // coming down needs to get within 30 px
    [false, 29, true],
    [false, 200, false],
  ])('at bottom %s, %i px away: %s', (was, distance, now) => {
    expect(nextAtBottom(was, distance)).toBe(now);
  });
});

describe('where a list opens', () => {
  it.each<[string, Partial<PlacementInput>, Record<string, number>, ReturnType<typeof place>]>([
    ['opened around an older message: left to the host', { hasNewer: true, saved: saved({ isAtBottom: true }), hasUnreadDivider: true }, {}, { kind: 'host' }],
    ['saved at the bottom, unread divider present: the bottom', { saved: saved({ isAtBottom: true }), hasUnreadDivider: true }, {}, { kind: 'bottom' }],
    ['no saved place, unread messages: below the divider', { hasUnreadDivider: true }, {}, { kind: 'unread' }],
    ['no saved place, nothing unread: the bottom', {}, {}, { kind: 'bottom' }],
    ['a saved anchor that is still there: its old offset from the top', { saved: saved({ anchorKey: 'group-m5', anchorOffset: 40 }) }, { 'group-m5': 1240 }, { kind: 'offset', offset: 1200 }],
    ['an anchor near the top never asks for a negative offset', { saved: saved({ anchorKey: 'group-m1', anchorOffset: 80 }) }, { 'group-m1': 20 }, { kind: 'offset', offset: 0 }],
    ['a saved anchor trimmed away: the bottom, not the old offset', { saved: saved({ anchorKey: 'group-gone' }) }, {}, { kind: 'bottom' }],
    ['no anchor, the offset still fits: the offset', { saved: saved({ scrollOffset: 700, scrollSize: 3000 }) }, {}, { kind: 'offset', offset: 700 }],
    ['no anchor, the content halved since: the bottom', { saved: saved({ scrollOffset: 700, scrollSize: 9000 }) }, {}, { kind: 'bottom' }],
    ['no anchor, offset beyond the content: the bottom', { saved: saved({ scrollOffset: 5000, scrollSize: 4500 }) }, {}, { kind: 'bottom' }],
  ])('%s', (_case, input, tops, expected) => {
    expect(place(input, tops)).toEqual(expected);
  });
});

describe('keeping the place across a prepend', () => {
  const snapshot = { scrollOffset: 120, scrollHeight: 3000, anchorKey: 'group-m60', anchorTop: 400 };

  it('moves by the anchor shift, so the second group stays where it was on screen', () => {
    expect(prependOutcome(snapshot, 2400, 5000, false)).toEqual({ keep: false, offset: 2120 });
  });

  it('keeps waiting while the anchor has not moved and older history is still loading', () => {
    expect(prependOutcome(snapshot, 400, 3000, true)).toEqual({ keep: true });
    expect(prependOutcome(snapshot, 400, 3000, false)).toEqual({ keep: false, offset: null });
  });

  it('falls back to the growth of the content when the anchor went', () => {
    expect(prependOutcome(snapshot, null, 4500, false)).toEqual({ keep: false, offset: 1620 });
    expect(prependOutcome(snapshot, null, 2800, false)).toEqual({ keep: false, offset: null });
  });

  it('anchors on the second message group, skipping dividers and sentinels', () => {
    expect(prependAnchorKey(['load-more-trigger', 'date-2024-01-01', 'group-a', 'unread-divider', 'group-b', 'group-c'])).toBe('group-b');
    expect(prependAnchorKey(['load-more-trigger', 'group-a'])).toBeNull();
  });
});

describe('the top visible item', () => {
  // Items 0..9, 100 px tall each, one below the other.
  const edge = (index: number) => ({ top: index * 100, height: 100 });

  it.each([
    [0, 0],
    [99, 0],
    [100, 1], // item 0's bottom edge is at the offset: no longer visible
    [450, 4],
    [999, 9],
    [1000, -1],
  ])('at offset %i it is item %i', (offset, index) => {
    expect(findTopVisibleIndex(10, edge, offset)).toBe(index);
  });

  it('finds it in a few measurements, not one per item', () => {
    let measured = 0;
    findTopVisibleIndex(
      200,
      (index) => {
        measured += 1;
        return edge(index);
      },
      12_345,
    );
    expect(measured).toBeLessThanOrEqual(9);
  });
});
