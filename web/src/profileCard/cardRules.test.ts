import { beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ apiFetch: vi.fn<(url: string, options?: unknown) => Promise<unknown>>() }));
vi.mock('../core/api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));

import { activateBaseLocale } from '../settings/i18n.ts';
import { birthdayText, cardPlacement, chooseServerAvatar, memberSinceText } from './cardRules.ts';

activateBaseLocale();
beforeEach(() => api.apiFetch.mockReset());

describe('profile card rules', () => {
  it.each([
    ['1990-03-05', 'March 5, 1990'],
    ['0-03-05', 'March 5'],
    ['0000-12-31', 'December 31'],
    ['2001-13-01', null],
    ['', null],
    [undefined, null],
  ])('birthday %s reads %s', (value, shown) => {
    expect(birthdayText(value, 'en-US')).toBe(shown);
  });

  it('reads a birthday as month and day alone where only those are shown', () => {
    expect(birthdayText('1990-03-05', 'en-US', false)).toBe('March 5');
  });

  it.each<[string, Record<string, unknown>, string | null]>([
    ['createdAt first', { createdAt: '2024-03-05T12:00:00Z', registered: '2020-01-01T00:00:00Z' }, 'Mar 5, 2024'],
    ['created_at of older records', { created_at: '2023-11-20T12:00:00Z' }, 'Nov 20, 2023'],
    ['registered of profiles', { registered: '2022-06-01T12:00:00Z' }, 'Jun 1, 2022'],
    ['an unreadable time skipped', { createdAt: 'soon', registered: '2022-06-01T12:00:00Z' }, 'Jun 1, 2022'],
    ['nothing', {}, null],
  ])('member since: %s', (_, record, shown) => {
    expect(memberSinceText(record, 'en-US')).toBe(shown);
  });

  const card = { width: 352, height: 400 };
  const viewport = { width: 1280, height: 800 };
  it.each([
    ['left of an anchor, 16 px above it', { left: 700, right: 760, top: 200 }, { left: 336, top: 184 }],
    ['right of an anchor without room on the left', { left: 100, right: 140, top: 200 }, { left: 152, top: 184 }],
    ['right of a point', { x: 300, y: 300 }, { left: 324, top: 288 }],
    ['left of a point near the right edge', { x: 1100, y: 300 }, { left: 724, top: 288 }],
    ['inside the window at the bottom', { x: 300, y: 790 }, { left: 324, top: 392 }],
    ['centred without a position', null, { left: 464, top: 200 }],
  ])('%s', (_, position, placed) => {
    expect(cardPlacement(position, card, viewport)).toEqual(placed);
  });

  it('refuses a 6 MiB server avatar before any request', async () => {
    const file = new File([new Uint8Array(6 * 1024 * 1024)], 'big.png', { type: 'image/png' });
    expect(await chooseServerAvatar('s1', file)).toEqual({ error: 'Avatar must be under 5MB' });
    expect(api.apiFetch).not.toHaveBeenCalled();
    api.apiFetch.mockResolvedValue({ url: '/avatars/a.png' });
    expect(await chooseServerAvatar('s1', new File([new Uint8Array(10)], 'a.png', { type: 'image/png' }))).toEqual({ url: '/avatars/a.png' });
  });
});
