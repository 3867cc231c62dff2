import { describe, expect, it } from 'vitest';
import { cssUrl, pageList } from './pager.ts';

const G = '...';

describe('pageList', () => {
  it.each([
    [1, 0, []],
    [1, 1, [1]],
    [4, 7, [1, 2, 3, 4, 5, 6, 7]],
    [1, 8, [1, 2, G, 8]],
    [4, 8, [1, G, 3, 4, 5, G, 8]],
    [5, 8, [1, G, 4, 5, 6, G, 8]],
    [6, 8, [1, G, 5, 6, 7, 8]],
    [3, 20, [1, 2, 3, 4, G, 20]],
    [10, 20, [1, G, 9, 10, 11, G, 20]],
    [18, 20, [1, G, 17, 18, 19, 20]],
    [20, 20, [1, G, 19, 20]],
  ])('page %i of %i', (current, total, expected) => {
    expect(pageList(current, total)).toEqual(expected);
  });
});

describe('cssUrl', () => {
  it.each([
    ['https://cdn.test/a.png', 'url("https://cdn.test/a.png")'],
    ['/x/"quoted".png', 'url("/x/\\"quoted\\".png")'],
    ['C:\\path\\a.png', 'url("C:\\\\path\\\\a.png")'],
    // Backslash first: the backslash added before a quote is not doubled again.
    ['a\\"b', 'url("a\\\\\\"b")'],
    ['") ; background: red', 'url("\\") ; background: red")'],
  ])('%s', (address, expected) => {
    expect(cssUrl(address)).toBe(expected);
  });
});
