import { describe, expect, it } from 'vitest';
import type { Channel } from '../../core/records/index.ts';
import { categoryMoveOrders, channelDropPosition, channelMenuPosition, isTextLike, submenuPosition, takesWebhooks } from './channelOrder.ts';

const ch = (id: string, position: number): Channel => ({ id, name: id, type: 'text', position, serverId: 's' });

describe('channel drop positions', () => {
  it.each([
    ['after the last of a category holding nothing but the dragged one', [ch('d', 3)], 'd', 'after', 0],
    ['after the last of a category whose highest is 7', [ch('a', 2), ch('b', 7)], 'b', 'after', 8],
    ['before a channel at position 0', [ch('a', 0), ch('b', 1)], 'a', 'before', 0],
    ['after a channel in the middle', [ch('a', 0), ch('b', 4), ch('c', 9)], 'b', 'after', 5],
    ['before a channel without position', [{ ...ch('a', 0), position: undefined }, ch('b', 1)], 'a', 'before', 0],
    ['on a channel of another group', [ch('a', 0)], 'x', 'before', null],
  ] as const)('%s', (_label, channels, target, position, expected) => {
    expect(channelDropPosition({ channels: [...channels] }, 'd', target, position)).toBe(expected);
  });
});

describe('category moves', () => {
  const groups = ['1', '2', '3', '4', 'uncategorized-s'].map((id) => ({ id }));
  it.each([
    ['the first after the third', '1', '3', 'after', ['2', '3', '1', '4']],
    ['the first before the third', '1', '3', 'before', ['2', '1', '3', '4']],
    ['the last before the first', '4', '1', 'before', ['4', '1', '2', '3']],
    ['the last after the second', '4', '2', 'after', ['1', '2', '4', '3']],
  ] as const)('%s', (_label, dragged, target, position, order) => {
    const orders = categoryMoveOrders(groups, dragged, target, position);
    expect(orders).toEqual(order.map((categoryId, index) => ({ categoryId, position: index })));
  });

  it('never moves onto itself or the uncategorized group', () => {
    expect(categoryMoveOrders(groups, '2', '2', 'after')).toBeNull();
    expect(categoryMoveOrders(groups, '2', 'uncategorized-s', 'after')).toBeNull();
  });
});

describe('kinds', () => {
  it.each([
    ['text', true, true],
    ['announcement', true, true],
    ['game', true, false],
    [undefined, true, true],
    ['voice', false, false],
    ['video', false, false],
    ['threads', false, false],
    ['tasks', false, false],
    ['calendar', false, false],
  ] as const)('%s: workspace %s, webhooks %s', (type, textLike, webhooks) => {
    expect(isTextLike(type)).toBe(textLike);
    expect(takesWebhooks(type)).toBe(webhooks);
  });
});

describe('menu placement', () => {
  it('keeps the 208 × 280 menu 8 px inside the window', () => {
    expect(channelMenuPosition(1000, 700, { width: 1000, height: 700 })).toEqual({ left: 784, top: 412 });
    expect(channelMenuPosition(100, 50, { width: 1000, height: 700 })).toEqual({ left: 100, top: 50 });
    expect(channelMenuPosition(2, 3, { width: 1000, height: 700 })).toEqual({ left: 8, top: 8 });
  });

  it('opens the submenu right of its item, or left when it would overflow, lifted near the bottom', () => {
    const viewport = { width: 1000, height: 700 };
    expect(submenuPosition({ left: 300, right: 500, top: 100 }, viewport)).toEqual({ left: 502, top: 100, side: 'right' });
    expect(submenuPosition({ left: 784, right: 992, top: 600 }, viewport)).toEqual({ left: 622, top: 492, side: 'left' });
  });
});
