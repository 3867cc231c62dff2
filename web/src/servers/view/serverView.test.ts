// The server view's rules apart from the page: grouping by category with the
// "Uncategorized" group, category colours, channel badges, the collapsed
// record, the icon's dominant colour and the channel id of a route.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Category, Channel } from '../../core/records/index.ts';
import { dominantColorOfPixels, readableIcon } from './bannerColor.ts';
import { badgeText, categoryColor, channelBadge, channelsOfServer, collapsedKey, groupChannels, readCollapsed } from './channelGroups.ts';
import { routeChannelId } from './ServerPage.tsx';

const channel = (id: string, categoryId: string | null | undefined, position?: number, serverId = 's1'): Channel => ({ id, serverId, name: id, type: 'text', categoryId, position });
const category = (id: string, position?: number): Category => ({ id, name: id, position });

describe('grouping', () => {
  it('puts every channel under "Uncategorized", by position, when the server has no categories', () => {
    const groups = groupChannels([channel('b', null, 2), channel('a', undefined, 1), channel('c', 'uncategorized')], [], 's1');
    expect(groups.map((group) => [group.id, group.channels.map((item) => item.id)])).toEqual([['uncategorized-s1', ['c', 'a', 'b']]]);
  });

  it('lists empty categories, orders groups by position, and sends unknown or null-named categories to "Uncategorized"', () => {
    const groups = groupChannels(
      [channel('x', 'k2', 1), channel('y', 'k2', 0), channel('z', 'gone'), channel('w', 'null')],
      [category('k2', 5), category('k1', 1)],
      's1',
    );
    expect(groups.map((group) => [group.id, group.channels.map((item) => item.id)])).toEqual([
      ['k1', []],
      ['k2', ['y', 'x']],
      ['uncategorized-s1', ['z', 'w']],
    ]);
  });

  it("keeps only the server's own channels when the entry mixes servers", () => {
    expect(channelsOfServer([channel('a', null, 0, 's1'), channel('b', null, 0, 's2')], 's1').map((item) => item.id)).toEqual(['a']);
  });
});

it.each([
  ['#99AAB5', null],
  ['#5865F2', null],
  ['', null],
  [null, null],
  ['#ff0000', '#ff0000'],
])('category colour %s shows %s', (color, shown) => expect(categoryColor(color)).toBe(shown));

describe('badges', () => {
  it.each([
    // unread, mentions, selected, hidden -> figure
    [150, 3, false, false, 150],
    [0, 4, false, false, 4],
    [5, 1, true, false, 0],
    [5, 1, false, true, 0],
    [0, -2, false, false, 0],
  ])('%i unread, %i mentions, selected %s, hidden %s: %i', (unread, mentions, selected, hidden, figure) => {
    expect(channelBadge(unread, mentions, selected, hidden)).toBe(figure);
  });
  it.each([
    [0, null],
    [7, '7'],
    [99, '99'],
    [150, '99+'],
  ])('%i reads %s', (count, text) => expect(badgeText(count)).toBe(text));
});

describe('collapsed categories', () => {
  beforeEach(() => localStorage.clear());
  it.each([
    ['a stored record', JSON.stringify({ a: true, b: false, c: 'x' }), { a: true, b: false }],
    ['unreadable text', '{', {}],
    ['a list', '[true]', {}],
  ])('reads %s', (_, raw, expected) => {
    localStorage.setItem(collapsedKey('s1'), raw);
    expect(readCollapsed('s1')).toEqual(expected);
  });
  it('reads nothing without a server', () => expect(readCollapsed(null)).toEqual({}));
});

describe('dominant colour', () => {
  const pixels = (...colors: [number, number, number, number][]) => colors.flatMap((color) => color);
  it('takes the weighted mean of the heaviest hue bucket', () => {
    const red: [number, number, number, number] = [200, 20, 20, 255];
    const redder: [number, number, number, number] = [240, 10, 10, 255];
    const blue: [number, number, number, number] = [20, 20, 200, 255];
    const data = pixels(...Array(3).fill(red), ...Array(3).fill(redder), blue, blue);
    expect(dominantColorOfPixels(data)).toMatch(/^rgb\(2[12]\d, 1\d, 1\d\)$/);
  });
  it('ignores transparent, dark and grey pixels, and answers null below the weight floor', () => {
    const data = pixels(...Array(50).fill([255, 0, 0, 10]), ...Array(50).fill([30, 0, 0, 255]), ...Array(50).fill([128, 128, 128, 255]), [255, 0, 0, 255]);
    expect(dominantColorOfPixels(data)).toBeNull();
  });
  it.each([
    ['https://cdn.example/icon.png', true],
    ['/files/servers/a.png', true],
    ['data:image/png;base64,AAAA', false],
    ['', false],
  ])('reads icon %s: %s', (url, readable) => expect(readableIcon(url)).toBe(readable));
});

it.each([
  ['/servers/s1/channels/abc123', undefined, 'abc123'],
  ['/servers/s1/channels/abc123/threads/p1', 'abc123', 'abc123'],
  ['/servers/s1/channels/Not-Hex', 'Not-Hex', 'Not-Hex'],
  ['/servers/s1', undefined, null],
])('the channel of %s is %s', (path, param, id) => expect(routeChannelId(path, param)).toBe(id));
