import { beforeEach, describe, expect, it } from 'vitest';
import { atlasPicture, nativeInTone, standardEmojiById, STANDARD_EMOJI, ATLAS_TONES_FILE, ATLAS_BASE_FILE } from './catalogue.ts';
import { ATLAS_BASE, ATLAS_TONES } from './atlasIndex.ts';
import { buildRows, buildSections, matchGrade, searchSections, visibleRange, type SectionInput } from './pickerItems.ts';
import { readCollapsed, readRecents, readTone, recentKeysByScore, recentScore, recordRecent, RECENTS_KEY, TONE_KEY, COLLAPSED_KEY } from './pickerStorage.ts';

const DAY = 24 * 60 * 60 * 1000;
const emoji = (id: string, name = id) => ({ id, name, url: `/e/${id}.png` });

function input(overrides: Partial<SectionInput> = {}): SectionInput {
  return {
    personal: [],
    avatarUrl: '',
    userName: 'ann',
    personalAddLink: false,
    servers: [],
    currentServerId: null,
    recentKeys: [],
    ...overrides,
  };
}

describe('standard catalogue', () => {
  it('holds the atlas codes, skin tones and aliases of the data set', () => {
    expect(Object.keys(ATLAS_BASE.slots)).toHaveLength(1869);
    expect(Object.values(ATLAS_TONES.slots).flat()).toHaveLength(1525);
    expect(STANDARD_EMOJI).toHaveLength(1869);
    expect(standardEmojiById('eye-in-speech-bubble')).toBeUndefined();
    const thumbs = standardEmojiById('+1')!;
    expect(thumbs.toneable).toBe(true);
    expect(thumbs.natives).toHaveLength(6);
    expect(thumbs.aliases).toContain('thumbsup');
  });

  it('hands out and draws tones only where they exist', () => {
    const thumbs = standardEmojiById('+1')!;
    const plain = standardEmojiById('grinning')!;
    expect(nativeInTone(thumbs, 3)).toBe('👍🏽');
    expect(nativeInTone(plain, 3)).toBe('😀');
    expect(atlasPicture(thumbs.unified, 3).sheet).toBe(ATLAS_TONES_FILE);
    expect(atlasPicture(plain.unified, 3).sheet).toBe(ATLAS_BASE_FILE);
    // A toneable emoji without a tone slot still hands out the toned character but draws the base cell.
    const missing = { ...thumbs, unified: plain.unified };
    expect(nativeInTone(missing, 3)).toBe('👍🏽');
    expect(atlasPicture(missing.unified, 3)).toMatchObject({ sheet: ATLAS_BASE_FILE });
    expect(atlasPicture('ffffff', 0)).toMatchObject({ sheet: ATLAS_BASE_FILE, x: 0, y: 0 });
    const slot = ATLAS_BASE.slots[plain.unified];
    expect(atlasPicture(plain.unified, 0)).toMatchObject({ x: (slot % 44) * 32, y: Math.floor(slot / 44) * 32, width: 1408, height: 1376 });
  });
});

describe('picker storage', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['3', 3],
    ['0', 0],
    ['7', 0],
    ['abc', 0],
    ['', 0],
  ])('reads a stored tone %j as %i', (stored, tone) => {
    localStorage.setItem(TONE_KEY, stored);
    expect(readTone()).toBe(tone);
  });

  it('tolerates unreadable recents and collapsed sets', () => {
    localStorage.setItem(RECENTS_KEY, '{oops');
    localStorage.setItem(COLLAPSED_KEY, JSON.stringify(['cat:people', 3, null, 'recent']));
    expect(readRecents()).toEqual({});
    expect([...readCollapsed()]).toEqual(['cat:people', 'recent']);
  });

  it('scores recents by count over age in weeks and keeps the best 60', () => {
    const now = 100 * DAY;
    expect(recentScore({ n: 4, t: now - 7 * DAY }, now)).toBe(2);
    const recents = Object.fromEntries(Array.from({ length: 60 }, (_, i) => [`u:e${i}`, { n: i + 2, t: now }]));
    recents['u:e0'] = { n: 1, t: now - 30 * DAY };
    localStorage.setItem(RECENTS_KEY, JSON.stringify(recents));
    const after = recordRecent('u:new', now);
    expect(Object.keys(after)).toHaveLength(60);
    expect(after['u:new']).toEqual({ n: 1, t: now });
    expect(after['u:e0']).toBeUndefined();
    expect(recentKeysByScore(after, now)[0]).toBe('u:e59');
    expect(JSON.parse(localStorage.getItem(RECENTS_KEY)!)).toEqual(after);
  });
});

describe('sections', () => {
  it('fills "Frequently used" up to 16, skipping entries that no longer resolve', () => {
    const server = { id: 's1', name: 'Home', emojis: [emoji('e1', 'party')] };
    const recentKeys = ['c:gone', 'u:no-such-emoji', 'c:e1', ...STANDARD_EMOJI.slice(0, 20).map((e) => `u:${e.id}`)];
    const [recent] = buildSections(input({ servers: [server], currentServerId: 's1', recentKeys }));
    expect(recent.items).toHaveLength(16);
    expect(recent.items[0]).toMatchObject({ kind: 'c', id: 'e1', serverName: 'Home' });
    expect(recent.items[1]).toMatchObject({ kind: 'u', key: `u:${STANDARD_EMOJI[0].id}` });
  });

  it('puts the current server first among servers and offers the link only without personal emoji', () => {
    const servers = [
      { id: 'a', name: 'A', emojis: [emoji('1')] },
      { id: 'b', name: 'B', emojis: [emoji('2')] },
    ];
    const sections = buildSections(input({ servers, currentServerId: 'b', personalAddLink: true }));
    expect(sections.slice(0, 4).map((s) => s.key)).toEqual(['recent', 'personal', 'server:b', 'server:a']);
    expect(sections[1].addLink).toBe(true);
    expect(sections.slice(4).map((s) => s.label)).toEqual([
      'Smileys & People', 'Animals & Nature', 'Food & Drink', 'Activities', 'Travel & Places', 'Objects', 'Symbols', 'Flags',
    ]);
    expect(buildSections(input({ personal: [emoji('p')], personalAddLink: true }))[1].addLink).toBe(false);
  });
});

describe('search', () => {
  it.each([
    ['smile', 'smile', 0],
    ['smiley', 'smile', 1],
    ['cat_smile', 'smile', 2],
    ['big smile', 'smile', 2],
    ['nosmile', 'smile', 3],
    ['frown', 'smile', 4],
  ])('grades %j for %j as %i', (name, query, grade) => {
    expect(matchGrade(name, query)).toBe(grade);
  });

  it('ranks custom emoji first, then standard ones by grade', () => {
    const sections = buildSections(
      input({ servers: [{ id: 's', name: 'S', emojis: [emoji('c2', 'nosmile'), emoji('c1', 'smile_big')] }], currentServerId: 's' }),
    );
    const [result] = searchSections(sections, '  Smile ');
    const keys = result.items.map((item) => (item.kind === 'c' ? item.name : item.emoji.id));
    expect(keys.slice(0, 2)).toEqual(['smile_big', 'nosmile']);
    const standard = result.items.filter((item) => item.kind === 'u').map((item) => (item.kind === 'u' ? item.emoji : null)!);
    expect(standard[0].id).toBe('smile');
    const grades = standard.map((e) => Math.min(...[e.id, ...e.aliases, e.name.toLowerCase()].map((n) => matchGrade(n, 'smile'))));
    expect(grades).toEqual([...grades].sort((a, b) => a - b));
    expect(grades.slice(0, 2)).toEqual([0, 1]);
    expect(grades).toContain(2);
  });
});

describe('rows', () => {
  const thirty = { id: 's', name: 'Big', emojis: Array.from({ length: 30 }, (_, i) => emoji(`b${i}`)) };
  const sections = buildSections(input({ servers: [thirty], currentServerId: 's' }));
  const serverRows = (collapsed: Set<string>, expanded: Set<string>) =>
    buildRows(sections, collapsed, expanded).rows.filter((row) => row.section.key === 'server:s');
  const shown = (rows: ReturnType<typeof serverRows>) => rows.flatMap((row) => (row.type === 'items' ? row.items : []));

  it('shortens a server of 30 emoji to 23 and "Show 7 more" until expanded', () => {
    const capped = serverRows(new Set(), new Set());
    expect(shown(capped)).toHaveLength(23);
    expect(capped.at(-1)).toMatchObject({ type: 'items', more: 7 });
    const open = serverRows(new Set(), new Set(['server:s']));
    expect(shown(open)).toHaveLength(30);
    expect(open.every((row) => row.type !== 'items' || row.more === 0)).toBe(true);
    // Collapsing removes the section from the expanded set: reopening shows 23 again.
    expect(serverRows(new Set(['server:s']), new Set())).toHaveLength(1);
    expect(shown(serverRows(new Set(), new Set()))).toHaveLength(23);
  });

  it('lays rows out with fixed heights and windows them', () => {
    const { rows, jumps, height } = buildRows(sections, new Set(), new Set());
    expect(rows[0]).toMatchObject({ type: 'header', top: 4, height: 32 });
    expect(rows[1]).toMatchObject({ type: 'items', top: 36, height: 44 });
    expect(jumps.get('server:s')).toBe(4);
    const last = rows.at(-1)!;
    expect(height).toBe(last.top + last.height + 4);
    const [first, end] = visibleRange(rows, 1000, 400);
    const firstInView = rows.findIndex((row) => row.top + row.height > 1000);
    expect(first).toBe(firstInView - 4);
    expect(rows[end - 5].top).toBeLessThan(1000 + 400 + 176);
    expect(rows[end - 4].top).toBeGreaterThanOrEqual(1000 + 400 + 176);
    expect(visibleRange(rows, 0, 400)[0]).toBe(0);
  });
});
