// The user's arrangement of the main layout, in two persisted stores:
// `usePanelLayoutStore` (width and collapsed state of the resizable side
// panels) and `useEditLayoutStore` (what the layout editor changed: text size
// and background per region, the side of a movable panel, hidden regions),
// with the fixed panel and region catalogues. Every window that loads the
// main page starts from the same arrangement.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { msg } from '@lingui/core/macro';
import type { MessageDescriptor } from '@lingui/core';

export interface PanelConfig {
  defaultWidth: number;
  min: number;
  max: number;
  collapsible: boolean;
  name: MessageDescriptor;
}

export const PANELS = {
  channelList: { defaultWidth: 240, min: 200, max: 400, collapsible: true, name: msg`channel list` },
  memberList: { defaultWidth: 240, min: 200, max: 340, collapsible: true, name: msg`member list` },
  searchPanel: { defaultWidth: 420, min: 320, max: 640, collapsible: false, name: msg`search` },
  threadsPanel: { defaultWidth: 300, min: 260, max: 480, collapsible: false, name: msg`threads` },
  dmSidebar: { defaultWidth: 240, min: 200, max: 360, collapsible: false, name: msg`direct messages` },
  dmProfile: { defaultWidth: 300, min: 260, max: 400, collapsible: false, name: msg`profile` },
} as const satisfies Record<string, PanelConfig>;

export type PanelId = keyof typeof PANELS;

/** How far below its minimum a collapsible panel is dragged before it collapses. */
export const COLLAPSE_SLACK_PX = 56;

export function clampWidth(panel: PanelId, width: number): number {
  const { min, max } = PANELS[panel];
  return Math.min(max, Math.max(min, Math.round(width)));
}

export const PANEL_LAYOUT_KEY = 'velmor-layout-v1';
export const EDIT_LAYOUT_KEY = 'velmor-edit-layout-v1';
const OLD_WIDTH_PREFIX = 'panel-width-';

/** The most frequent value; on a tie the larger. */
function mostFrequent(values: number[]): number | undefined {
  const counts = new Map<number, number>();
  for (const value of values) counts.set(value, (counts.get(value) ?? 0) + 1);
  let best: number | undefined;
  let bestCount = 0;
  for (const [value, count] of counts) {
    if (count > bestCount || (count === bestCount && best !== undefined && value > best)) {
      best = value;
      bestCount = count;
    }
  }
  return best;
}

/** The widths older builds kept under one key per panel and place, read once and removed. */
export function migrateOldWidths(storage: Storage = localStorage): Partial<Record<PanelId, number>> {
  try {
    if (storage.getItem(PANEL_LAYOUT_KEY) !== null) return {};
    const channel: number[] = [];
    const member: number[] = [];
    const found: Partial<Record<PanelId, number>> = {};
    const read: string[] = [];
    for (let i = 0; i < storage.length; i += 1) {
      const key = storage.key(i);
      if (!key?.startsWith(OLD_WIDTH_PREFIX)) continue;
      const raw = storage.getItem(key);
      const value = raw === null || raw.trim() === '' ? NaN : Number(raw);
      if (!Number.isFinite(value)) continue;
      read.push(key);
      if (key.startsWith('panel-width-channelList-velmor-')) channel.push(value);
      else if (key.startsWith('panel-width-memberList-')) member.push(value);
      else if (key === 'panel-width-dmSidebar' && value !== 288) found.dmSidebar = value;
      else if (key === 'panel-width-dmUserSidebar' && value !== 340) found.dmProfile = value;
    }
    const channelWidth = mostFrequent(channel);
    const memberWidth = mostFrequent(member);
    if (channelWidth !== undefined) found.channelList = channelWidth;
    if (memberWidth !== undefined) found.memberList = memberWidth;
    const widths: Partial<Record<PanelId, number>> = {};
    for (const [panel, value] of Object.entries(found) as [PanelId, number][]) {
      const { min, max, defaultWidth } = PANELS[panel];
      if (value >= min && value <= max && value !== defaultWidth) widths[panel] = value;
    }
    for (const key of read) storage.removeItem(key);
    return widths;
  } catch {
    return {};
  }
}

interface PanelLayoutState {
  widths: Partial<Record<PanelId, number>>;
  collapsed: Partial<Record<PanelId, boolean>>;
  setWidth(panel: PanelId, width: number): void;
  setCollapsed(panel: PanelId, collapsed: boolean): void;
  resetPanel(panel: PanelId): void;
  resetLayout(): void;
}

export const usePanelLayoutStore = create<PanelLayoutState>()(
  persist(
    (set) => ({
      widths: migrateOldWidths(),
      collapsed: {},
      setWidth: (panel, width) => set((state) => ({ widths: { ...state.widths, [panel]: clampWidth(panel, width) } })),
      setCollapsed: (panel, collapsed) => set((state) => ({ collapsed: { ...state.collapsed, [panel]: collapsed } })),
      resetPanel: (panel) =>
        set((state) => {
          const widths = { ...state.widths };
          delete widths[panel];
          return { widths, collapsed: { ...state.collapsed, [panel]: false } };
        }),
      resetLayout: () => set({ widths: {}, collapsed: {} }),
    }),
    {
      name: PANEL_LAYOUT_KEY,
      version: 1,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => ({ widths: state.widths, collapsed: state.collapsed }),
    },
  ),
);

export interface PanelState {
  width: number;
  collapsed: boolean;
}

export function panelState(state: Pick<PanelLayoutState, 'widths' | 'collapsed'>, panel: PanelId): PanelState {
  return { width: state.widths[panel] ?? PANELS[panel].defaultWidth, collapsed: state.collapsed[panel] === true };
}

/** One panel's width and collapsed state, re-rendering when they change. */
export function usePanel(panel: PanelId): PanelState {
  const width = usePanelLayoutStore((state) => state.widths[panel] ?? PANELS[panel].defaultWidth);
  const collapsed = usePanelLayoutStore((state) => state.collapsed[panel] === true);
  return { width, collapsed };
}

// --- editable regions -------------------------------------------------------------------------

export type Side = 'left' | 'right';

export interface RegionConfig {
  label: MessageDescriptor;
  hideable: boolean;
  movable: boolean;
  defaultSide?: Side;
}

export const REGIONS = {
  rail: { label: msg`Server rail`, hideable: false, movable: false },
  channelList: { label: msg`Channel list`, hideable: true, movable: true, defaultSide: 'left' },
  dmList: { label: msg`Conversations`, hideable: false, movable: true, defaultSide: 'left' },
  header: { label: msg`Header`, hideable: false, movable: false },
  chat: { label: msg`Messages`, hideable: false, movable: false },
  composer: { label: msg`Message box`, hideable: false, movable: false },
  memberList: { label: msg`Member list`, hideable: true, movable: true, defaultSide: 'right' },
  userPanel: { label: msg`Your card`, hideable: false, movable: false },
  homeMain: { label: msg`Home`, hideable: false, movable: false },
  homeHero: { label: msg`Featured`, hideable: true, movable: false },
  homeJump: { label: msg`Jump back in`, hideable: true, movable: false },
  homeMojo: { label: msg`Your Mojo`, hideable: true, movable: false },
  homeFriends: { label: msg`Friends`, hideable: true, movable: true, defaultSide: 'right' },
  dmProfile: { label: msg`Profile`, hideable: false, movable: true, defaultSide: 'right' },
} as const satisfies Record<string, RegionConfig>;

export type RegionId = keyof typeof REGIONS;

export function isRegionId(id: string): id is RegionId {
  return Object.prototype.hasOwnProperty.call(REGIONS, id);
}

export function regionConfig(region: RegionId): RegionConfig {
  return REGIONS[region];
}

/** Regions whose hiding collapses their panel instead. */
export const COLLAPSING_REGIONS = ['channelList', 'memberList'] as const satisfies readonly (RegionId & PanelId)[];

export const TEXT_SIZES = [0.9, 1, 1.1, 1.25] as const;

export const BACKGROUND_PRESETS = [
  { key: 'rail', label: msg`Darkest`, color: 'var(--bg-rail)' },
  { key: 'side', label: msg`Sidebar`, color: 'var(--bg-side)' },
  { key: 'chat', label: msg`Chat`, color: 'var(--bg-chat)' },
  { key: 'plate', label: msg`Plate`, color: 'var(--bg-plate)' },
  { key: 'float', label: msg`Raised`, color: 'var(--bg-float)' },
] as const;

export interface RegionStyle {
  zoom?: number;
  background?: string;
}

export interface EditLayoutState {
  editing: boolean;
  styles: Partial<Record<RegionId, RegionStyle>>;
  sides: Partial<Record<RegionId, Side>>;
  hidden: RegionId[];
  setEditing(editing: boolean): void;
  setStyle(region: RegionId, style: RegionStyle): void;
  setSide(region: RegionId, side: Side): void;
  setHidden(region: RegionId, hidden: boolean): void;
  resetRegion(region: RegionId): void;
  resetAll(): void;
}

export const useEditLayoutStore = create<EditLayoutState>()(
  persist(
    (set) => ({
      editing: false,
      styles: {},
      sides: {},
      hidden: [],
      setEditing: (editing) => set({ editing }),
      setStyle: (region, style) => set((state) => ({ styles: { ...state.styles, [region]: { ...state.styles[region], ...style } } })),
      setSide: (region, side) => set((state) => ({ sides: { ...state.sides, [region]: side } })),
      setHidden: (region, hidden) =>
        set((state) => {
          const rest = state.hidden.filter((id) => id !== region);
          return { hidden: hidden ? [...rest, region] : rest };
        }),
      resetRegion: (region) =>
        set((state) => {
          const styles = { ...state.styles };
          delete styles[region];
          let sides = state.sides;
          if (regionConfig(region).defaultSide) {
            sides = { ...state.sides };
            delete sides[region];
          }
          return { styles, sides, hidden: state.hidden.filter((id) => id !== region) };
        }),
      resetAll: () => set({ styles: {}, sides: {}, hidden: [] }),
    }),
    {
      name: EDIT_LAYOUT_KEY,
      version: 1,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => ({ styles: state.styles, sides: state.sides, hidden: state.hidden }),
    },
  ),
);

/** The stored side of a region, else its default. */
export function regionSide(state: Pick<EditLayoutState, 'sides'>, region: RegionId): Side | undefined {
  return state.sides[region] ?? regionConfig(region).defaultSide;
}

const CUSTOM_COLOUR = /^#[0-9a-fA-F]{6}$/;

/** The edit-layout style sheet's rules, joined with line breaks ("" when there are none). */
export function editLayoutCss(state: Pick<EditLayoutState, 'styles' | 'sides' | 'hidden'>): string {
  const rules: string[] = [];
  // Only catalogue ids and known sizes reach the sheet, whatever the stored state holds.
  for (const [region, style] of Object.entries(state.styles) as [string, RegionStyle | undefined][]) {
    if (!style || !isRegionId(region)) continue;
    const declarations: string[] = [];
    const zoom = TEXT_SIZES.find((size) => size === style.zoom);
    if (zoom !== undefined && zoom !== 1) declarations.push(`zoom:${zoom}`);
    const preset = BACKGROUND_PRESETS.find((entry) => entry.key === style.background);
    const colour = preset ? preset.color : style.background && CUSTOM_COLOUR.test(style.background) ? style.background : null;
    if (colour) declarations.push(`background-color:${colour} !important`);
    if (declarations.length > 0) rules.push(`[data-edit-region="${region}"]{${declarations.join(';')}}`);
  }
  if (regionSide(state, 'channelList') === 'right') rules.push('[data-edit-row="server"]{flex-direction:row-reverse}');
  if (regionSide(state, 'memberList') === 'left') rules.push('[data-edit-row="below"]{flex-direction:row-reverse}');
  if (regionSide(state, 'dmProfile') === 'left') rules.push('[data-edit-row="dm"]{flex-direction:row-reverse}');
  if (state.hidden.includes('homeFriends')) rules.push('[data-edit-row="home"]{grid-template-columns:minmax(0,1fr)}');
  else if (regionSide(state, 'homeFriends') === 'left') {
    rules.push(
      '@media (min-width:1321px){[data-edit-row="home"]{grid-template-columns:300px minmax(0,1fr)}[data-edit-row="home"]>[data-edit-region="homeFriends"]{order:-1}}',
    );
  }
  for (const region of state.hidden) {
    if (isRegionId(region)) rules.push(`[data-edit-region="${region}"]{display:none !important}`);
  }
  return rules.join('\n');
}
