// The rail's order rules: rail and drawer with and without pins, moves by
// drag and drop, pinning from the drawer, the pinning of new servers, the
// stored lists, badges and the invite code of a link.
import { beforeEach, describe, expect, it } from 'vitest';
import { autoPin, countText, inviteCodeOf, moveOnRail, orderedServers, pinAt, pinFront, readIdList, splitRail, unpin } from './railOrder.ts';

const servers = (...ids: string[]) => ids.map((id) => ({ id }));
const idsOf = (list: { id: string }[]) => list.map((server) => server.id);

describe('rail and drawer', () => {
  it('show the first four servers on the rail and the rest in the drawer when nothing is pinned', () => {
    const { rail, drawer } = splitRail(servers('a', 'b', 'c', 'd', 'e', 'f'), []);
    expect([idsOf(rail), idsOf(drawer)]).toEqual([['a', 'b', 'c', 'd'], ['e', 'f']]);
  });
  it('show exactly the pinned servers, in pinned order, once any is pinned', () => {
    const ordered = servers('a', 'b', 'c', 'd', 'e', 'f');
    const { rail, drawer } = splitRail(ordered, pinAt([], 'f', 0));
    expect([idsOf(rail), idsOf(drawer)]).toEqual([['f'], ['a', 'b', 'c', 'd', 'e']]);
    expect(idsOf(splitRail(ordered, ['c', 'gone', 'a']).rail)).toEqual(['c', 'a']);
  });
  it('follow the saved order, then the servers it does not name', () => {
    expect(idsOf(orderedServers(servers('a', 'b', 'c', 'd'), ['c', 'x', 'a']))).toEqual(['c', 'a', 'b', 'd']);
    expect(idsOf(orderedServers(servers('a', 'b'), []))).toEqual(['a', 'b']);
  });
});

describe('moves', () => {
  it.each([
    // from, slot -> rail
    [1, 3, ['a', 'c', 'b', 'd']],
    [3, 0, ['d', 'a', 'b', 'c']],
    [0, 4, ['b', 'c', 'd', 'a']],
    [2, 2, ['a', 'b', 'c', 'd']],
    [2, 3, ['a', 'b', 'c', 'd']],
  ])('the icon at %i dropped on slot %i', (from, slot, rail) => {
    expect(moveOnRail(['a', 'b', 'c', 'd'], from, slot)).toEqual(rail);
  });
  it('pin and unpin', () => {
    expect(pinFront(['a'], 'b')).toEqual(['b', 'a']);
    expect(pinFront(['a', 'b'], 'b')).toEqual(['a', 'b']);
    expect(pinAt(['a', 'b', 'c'], 'c', 1)).toEqual(['a', 'c', 'b']);
    expect(pinAt(['a'], 'z', 9)).toEqual(['a', 'z']);
    expect(unpin(['a', 'b'], 'a')).toEqual(['b']);
  });
});

describe('new servers', () => {
  it('go in front of the pins', () => {
    expect(autoPin(['a'], new Set(['a', 'b']), ['a', 'b', 'n'], ['a', 'b'])).toEqual(['n', 'a']);
  });
  it('with nothing pinned, come first and pin every server known before, so the rail loses nothing', () => {
    expect(autoPin([], new Set(['a', 'b']), ['a', 'b', 'n'], ['b', 'a'])).toEqual(['n', 'b', 'a']);
  });
  it('change nothing when none appeared', () => {
    expect(autoPin([], new Set(['a']), ['a'], ['a'])).toEqual([]);
  });
});

describe('stored lists', () => {
  beforeEach(() => localStorage.clear());
  it.each([
    ['a list', '["a",1,"b"]', ['a', 'b']],
    ['unreadable text', '[', []],
    ['an object', '{"a":1}', []],
  ])('read %s', (_, raw, expected) => {
    localStorage.setItem('k', raw);
    expect(readIdList('k')).toEqual(expected);
  });
});

it.each([
  [0, 99, null],
  [5, 99, '5'],
  [100, 99, '99+'],
  [10, 9, '9+'],
])('count %i (ceiling %i) reads %s', (count, ceiling, text) => expect(countText(count, ceiling)).toBe(text));

it.each([
  ['  abc123  ', 'abc123'],
  ['https://velmor.app/invite/Xy9Z?ref=1', 'Xy9Z'],
  ['velmor://invite/Q1w2', 'Q1w2'],
  ['not a code', 'not a code'],
])('the invite %j is sent as %j', (input, code) => expect(inviteCodeOf(input)).toBe(code));
