// The emoji picker's data without its view: items, sections, the search with
// its match grades, and the rows the list draws (fixed heights, windowed by
// the view).
import { CATEGORY_ORDER, STANDARD_EMOJI, standardEmojiById, type CategoryId, type StandardEmoji } from './catalogue.ts';

export const CELLS_PER_ROW = 8;
export const ITEM_ROW_HEIGHT = 44;
export const HEADER_ROW_HEIGHT = 32;
export const LIST_PADDING = 4;
export const OVERSCAN_ROWS = 4;
export const CAP_ROWS = 3;
export const MAX_FREQUENT = 16;

export interface StandardItem {
  kind: 'u';
  key: string;
  emoji: StandardEmoji;
}

export interface CustomItem {
  kind: 'c';
  key: string;
  id: string;
  name: string;
  url: string;
  animated: boolean;
  from: 'personal' | 'server';
  serverId?: string;
  serverName?: string;
}

export type PickerItem = StandardItem | CustomItem;

export type SectionMark =
  | { type: 'icon'; icon: string }
  | { type: 'image'; url: string; name: string; serverId?: string }
  | { type: 'none' };

export interface PickerSection {
  key: string;
  label: string;
  mark: SectionMark;
  items: PickerItem[];
  cap: boolean;
  rail: boolean;
  addLink: boolean;
}

export const CATEGORY_LABELS: Record<CategoryId, string> = {
  people: 'Smileys & People',
  nature: 'Animals & Nature',
  foods: 'Food & Drink',
  activity: 'Activities',
  places: 'Travel & Places',
  objects: 'Objects',
  symbols: 'Symbols',
  flags: 'Flags',
};

export function standardItem(emoji: StandardEmoji): StandardItem {
  return { kind: 'u', key: `u:${emoji.id}`, emoji };
}

export interface CustomSource {
  id: string;
  name: string;
  url: string;
  animated?: boolean;
}

export function customItem(emoji: CustomSource, from: 'personal' | 'server', server?: { id: string; name: string }): CustomItem {
  return {
    kind: 'c',
    key: `c:${emoji.id}`,
    id: emoji.id,
    name: emoji.name,
    url: emoji.url,
    animated: Boolean(emoji.animated),
    from,
    ...(server ? { serverId: server.id, serverName: server.name } : {}),
  };
}

const standardItems = new Map<string, StandardItem>();
function cachedStandardItem(emoji: StandardEmoji): StandardItem {
  let item = standardItems.get(emoji.id);
  if (!item) {
    item = standardItem(emoji);
    standardItems.set(emoji.id, item);
  }
  return item;
}

export const CATEGORY_SECTIONS: readonly PickerSection[] = CATEGORY_ORDER.map((category) => ({
  key: `cat:${category}`,
  label: CATEGORY_LABELS[category],
  mark: { type: 'icon' as const, icon: category },
  items: STANDARD_EMOJI.filter((emoji) => emoji.category === category).map(cachedStandardItem),
  cap: false,
  rail: true,
  addLink: false,
})).filter((section) => section.items.length > 0);

export interface ServerEmojiList {
  id: string;
  name: string;
  iconUrl?: string;
  emojis: readonly CustomSource[];
}

export interface SectionInput {
  personal: readonly CustomSource[];
  /** The "Your emoji" section's mark: the user's avatar. */
  avatarUrl: string;
  userName: string;
  /** Show the add link when there is no personal emoji (supported, loaded, slots known and above 0). */
  personalAddLink: boolean;
  /** The user's servers in list order, each with its custom emoji. */
  servers: readonly ServerEmojiList[];
  currentServerId: string | null;
  /** The recents keys, best first (taken once when the panel opens). */
  recentKeys: readonly string[];
}

/** The panel's sections: frequently used, personal, the current server, the other servers, the categories. */
export function buildSections(input: SectionInput): PickerSection[] {
  const personal = input.personal.map((emoji) => customItem(emoji, 'personal'));
  const current = input.servers.find((server) => server.id === input.currentServerId);
  const others = input.servers.filter((server) => server !== current);
  const serverSections = [current, ...others]
    .filter((server): server is ServerEmojiList => Boolean(server))
    .map((server) => ({
      server,
      items: server.emojis.map((emoji) => customItem(emoji, 'server', server)),
    }));
  const customById = new Map<string, CustomItem>();
  for (const item of [...personal, ...serverSections.flatMap((section) => section.items)]) {
    if (!customById.has(item.id)) customById.set(item.id, item);
  }
  const recent: PickerItem[] = [];
  for (const key of input.recentKeys) {
    if (recent.length >= MAX_FREQUENT) break;
    const found = key.startsWith('u:')
      ? (() => {
          const emoji = standardEmojiById(key.slice(2));
          return emoji ? cachedStandardItem(emoji) : undefined;
        })()
      : key.startsWith('c:')
        ? customById.get(key.slice(2))
        : undefined;
    if (found) recent.push(found);
  }
  return [
    { key: 'recent', label: 'Frequently used', mark: { type: 'icon', icon: 'clock' }, items: recent, cap: false, rail: true, addLink: false },
    {
      key: 'personal',
      label: 'Your emoji',
      mark: { type: 'image', url: input.avatarUrl, name: input.userName },
      items: personal,
      cap: false,
      rail: true,
      addLink: personal.length === 0 && input.personalAddLink,
    },
    ...serverSections.map(({ server, items }) => ({
      key: `server:${server.id}`,
      label: server.name,
      mark: { type: 'image' as const, url: server.iconUrl ?? '', name: server.name, serverId: server.id },
      items,
      cap: true,
      rail: true,
      addLink: false,
    })),
    ...CATEGORY_SECTIONS,
  ];
}

/** 0 exact, 1 prefix, 2 after "_" or a space, 3 any other containment, 4 no match. */
export function matchGrade(name: string, query: string): number {
  if (name === query) return 0;
  if (name.startsWith(query)) return 1;
  const at = name.indexOf(query);
  if (at < 0) return 4;
  let from = at;
  while (from >= 0) {
    const before = name[from - 1];
    if (before === '_' || before === ' ') return 2;
    from = name.indexOf(query, from + 1);
  }
  return 3;
}

function bestGrade(names: readonly string[], query: string): number {
  let best = 4;
  for (const name of names) best = Math.min(best, matchGrade(name, query));
  return best;
}

function standardMatches(emoji: StandardEmoji, query: string): boolean {
  return (
    emoji.id.includes(query) ||
    emoji.name.toLowerCase().includes(query) ||
    emoji.keywords.some((keyword) => keyword.includes(query)) ||
    emoji.aliases.some((alias) => alias.includes(query))
  );
}

function byGrade<T>(entries: { item: T; grade: number }[]): T[] {
  // Array.prototype.sort is stable: equal grades keep their order.
  return entries.sort((a, b) => a.grade - b.grade).map((entry) => entry.item);
}

/**
 * The search result: one unlabelled section, the custom matches of the
 * personal and server sections by grade, then the standard matches by grade.
 */
export function searchSections(sections: readonly PickerSection[], rawQuery: string): PickerSection[] {
  const query = rawQuery.trim().toLowerCase();
  const custom: { item: PickerItem; grade: number }[] = [];
  const seen = new Set<string>();
  for (const section of sections) {
    if (section.key !== 'personal' && !section.key.startsWith('server:')) continue;
    for (const item of section.items) {
      if (item.kind !== 'c' || seen.has(item.key)) continue;
      const name = item.name.toLowerCase();
      if (!name.includes(query)) continue;
      seen.add(item.key);
      custom.push({ item, grade: matchGrade(name, query) });
    }
  }
  const standard: { item: PickerItem; grade: number }[] = [];
  for (const emoji of STANDARD_EMOJI) {
    if (!standardMatches(emoji, query)) continue;
    standard.push({
      item: cachedStandardItem(emoji),
      grade: bestGrade([emoji.id, ...emoji.aliases, emoji.name.toLowerCase()], query),
    });
  }
  return [
    {
      key: 'search',
      label: '',
      mark: { type: 'none' },
      items: [...byGrade(custom), ...byGrade(standard)],
      cap: false,
      rail: false,
      addLink: false,
    },
  ];
}

export type PickerRow =
  | { type: 'header'; key: string; top: number; height: number; section: PickerSection; collapsed: boolean }
  | { type: 'link'; key: string; top: number; height: number; section: PickerSection }
  | {
      type: 'items';
      key: string;
      top: number;
      height: number;
      section: PickerSection;
      items: PickerItem[];
      /** How many more items the "Show {0} more" cell at the row's end reveals (0: no such cell). */
      more: number;
    };

export interface PickerRows {
  rows: PickerRow[];
  /** Section key → the section's top. */
  jumps: Map<string, number>;
  height: number;
}

/** The rows: headers of 32 px, item and link rows of 44 px, 4 px above the first and below the last. */
export function buildRows(
  sections: readonly PickerSection[],
  collapsed: ReadonlySet<string>,
  expanded: ReadonlySet<string>,
): PickerRows {
  const rows: PickerRow[] = [];
  const jumps = new Map<string, number>();
  let top = LIST_PADDING;
  for (const section of sections) {
    if (section.items.length === 0 && !section.addLink) continue;
    jumps.set(section.key, top);
    const isCollapsed = collapsed.has(section.key);
    if (section.label) {
      rows.push({ type: 'header', key: `h:${section.key}`, top, height: HEADER_ROW_HEIGHT, section, collapsed: isCollapsed });
      top += HEADER_ROW_HEIGHT;
      if (isCollapsed) continue;
    }
    if (section.items.length === 0) {
      rows.push({ type: 'link', key: `l:${section.key}`, top, height: ITEM_ROW_HEIGHT, section });
      top += ITEM_ROW_HEIGHT;
      continue;
    }
    const limit = CAP_ROWS * CELLS_PER_ROW;
    const shortened = section.cap && !expanded.has(section.key) && section.items.length > limit;
    const shown = shortened ? section.items.slice(0, limit - 1) : section.items;
    const more = shortened ? section.items.length - (limit - 1) : 0;
    for (let start = 0; start < shown.length; start += CELLS_PER_ROW) {
      const items = shown.slice(start, start + CELLS_PER_ROW);
      const last = start + CELLS_PER_ROW >= shown.length;
      rows.push({
        type: 'items',
        key: `i:${section.key}:${start}`,
        top,
        height: ITEM_ROW_HEIGHT,
        section,
        items,
        more: last ? more : 0,
      });
      top += ITEM_ROW_HEIGHT;
    }
  }
  return { rows, jumps, height: top + LIST_PADDING };
}

/** The rows to draw for a scroll position and viewport height (4 rows of overscan each way). */
export function visibleRange(rows: readonly PickerRow[], scrollTop: number, viewport: number): [number, number] {
  let low = 0;
  let high = rows.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (rows[mid].top + rows[mid].height > scrollTop) high = mid;
    else low = mid + 1;
  }
  const first = Math.max(0, low - OVERSCAN_ROWS);
  const limit = scrollTop + viewport + OVERSCAN_ROWS * ITEM_ROW_HEIGHT;
  let end = low;
  while (end < rows.length && rows[end].top < limit) end++;
  return [first, Math.min(rows.length, end + OVERSCAN_ROWS)];
}
