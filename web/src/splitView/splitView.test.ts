import { beforeEach, describe, expect, it } from 'vitest';
import { splitZone, type Box } from './dropZones.ts';
import { groupMinimumWidth, paneMinimumWidth, scaleMinimums } from './minWidths.ts';
import { openInSplitView, registerWorkspaceOpener } from './opener.ts';
import { specFromDrop } from './spec.ts';
import { startingState, useWorkspaceStore } from './store.ts';

const area: Box = { left: 100, top: 50, right: 1100, bottom: 850 }; // 1000 × 800

describe('split drop zones', () => {
  it.each([
    // [case, pointer x, pointer y, zone]
    ['near the right edge', 1050, 450, 'right'],
    ['near the left edge', 150, 450, 'left'],
    ['near the top', 600, 80, 'above'],
    ['near the bottom', 600, 820, 'below'],
    ['in the middle', 600, 450, null],
    ['just inside the 20 % threshold on the right (200 px of 1000)', 901, 450, 'right'],
    ['just outside it', 899, 450, null],
    ['within 160 px of the top (20 % of 800)', 600, 209, 'above'],
    ['outside the area', 1150, 450, null],
    ['a corner goes to the nearer edge', 1090, 70, 'right'],
  ])('%s', (_case, x, y, zone) => {
    expect(splitZone({ area, lists: [], x, y })).toBe(zone);
  });

  it('uses 80 px on small areas where 20 % is less', () => {
    const small: Box = { left: 0, top: 0, right: 300, bottom: 300 };
    expect(splitZone({ area: small, lists: [], x: 225, y: 150 })).toBe('right');
    expect(splitZone({ area: small, lists: [], x: 215, y: 150 })).toBeNull();
  });

  it('narrows the area by a list on the left and measures the left zone from 120 px inside', () => {
    const list: Box = { left: 100, top: 50, right: 340, bottom: 850 }; // a 240 px channel list at the left edge
    // Usable width 760: threshold 152 px from the area's left edge + 120 (x = 220 .. 372).
    expect(splitZone({ area, lists: [list], x: 200, y: 450 })).toBeNull(); // over the list
    expect(splitZone({ area, lists: [list], x: 360, y: 450 })).toBe('left');
    expect(splitZone({ area, lists: [list], x: 380, y: 450 })).toBeNull();
    expect(splitZone({ area, lists: [list], x: 1000, y: 450 })).toBe('right');
  });

  it('narrows the area by a list on the right and ignores lists away from the edges', () => {
    const right: Box = { left: 900, top: 50, right: 1090, bottom: 850 };
    expect(splitZone({ area, lists: [right], x: 950, y: 450 })).toBeNull();
    expect(splitZone({ area, lists: [right], x: 880, y: 450 })).toBe('right');
    const floating: Box = { left: 500, top: 300, right: 700, bottom: 600 };
    expect(splitZone({ area, lists: [floating], x: 150, y: 450 })).toBe('left');
    expect(splitZone({ area, lists: [floating], x: 600, y: 350 })).toBeNull();
  });

  it('reads the channel type first, then the conversation, then a block; unreadable data opens nothing', () => {
    const data = (entries: Record<string, string>) => (type: string) => entries[type] ?? '';
    expect(
      specFromDrop(data({ 'application/x-velmor-channel': '{"serverId":"s","channelId":"c"}', 'application/x-velmor-dm': '{"userId":"u"}' })),
    ).toEqual({ kind: 'channel', serverId: 's', channelId: 'c' });
    expect(specFromDrop(data({ 'application/x-velmor-dm': '{"userId":"u"}' }))).toEqual({ kind: 'dm', userId: 'u' });
    expect(specFromDrop(data({ 'application/x-velmor-widget': '{"kind":"notes"}' }))).toEqual({ kind: 'notes' });
    expect(specFromDrop(data({ 'application/x-velmor-dm': '{"userId":' }))).toBeNull();
    expect(specFromDrop(data({ 'application/x-velmor-widget': '{"kind":"shell"}' }))).toBeNull();
  });
});

describe('minimum widths', () => {
  it('gives each group the largest minimum of its panes', () => {
    expect([paneMinimumWidth('main'), paneMinimumWidth('dm:u'), paneMinimumWidth('channel:c'), paneMinimumWidth('notes')]).toEqual([920, 420, 360, 280]);
    expect(groupMinimumWidth(['notes', 'channel:c', 'dm:u'])).toBe(420);
  });

  it.each([
    ['room for all', [920, 360], 1400, [920, 360]],
    ['exactly the width less 8 px', [920, 360], 1288, [920, 360]],
    ['scaled by one ratio, rounded down', [920, 360], 1000, [713, 279]],
    ['three groups on a small window', [920, 420, 280], 808, [454, 207, 138]],
  ])('%s', (_case, minimums, width, expected) => {
    expect(scaleMinimums(minimums, width)).toEqual(expected);
  });
});

describe('workspace store', () => {
  beforeEach(() => {
    useWorkspaceStore.getState().resetWorkspace();
    localStorage.clear();
  });

  it.each([
    ['an active layout with one panel starts inactive', { active: true, layout: { panels: { main: {} } }, paneSettings: {} }, false, false],
    ['an active layout without panels starts inactive', { active: true, layout: { grid: 'x' }, paneSettings: {} }, false, false],
    ['an active layout with two panels stays', { active: true, layout: { panels: { main: {}, notes: {} } }, paneSettings: {} }, true, true],
    ['unreadable fields give the defaults', { active: 'yes', layout: 'x', paneSettings: 3 }, false, false],
  ])('%s', (_case, stored, active, keepsLayout) => {
    const state = startingState(stored);
    expect(state.active).toBe(active);
    expect(state.layout !== null).toBe(keepsLayout);
  });

  it('stores only the three fields under its key and version', () => {
    useWorkspaceStore.getState().updatePaneSettings('notes', { zoom: 1.1 });
    useWorkspaceStore.getState().updatePaneSettings('notes', { title: 'Plans' });
    openInSplitView({ kind: 'notes' });
    const stored = JSON.parse(localStorage.getItem('velmor-workspace-v1')!);
    expect(stored.version).toBe(1);
    expect(Object.keys(stored.state).sort()).toEqual(['active', 'layout', 'paneSettings']);
    expect(stored.state.paneSettings).toEqual({ notes: { zoom: 1.1, title: 'Plans' } });
    useWorkspaceStore.getState().forgetPane('notes');
    expect(useWorkspaceStore.getState().paneSettings).toEqual({});
  });

  it('queues requests until a workspace registers, then hands them straight to it', () => {
    openInSplitView({ kind: 'friends' });
    openInSplitView({ kind: 'dm', userId: 'u' }, 'below');
    expect(useWorkspaceStore.getState()).toMatchObject({
      active: true,
      pending: [
        { spec: { kind: 'friends' }, direction: 'right' },
        { spec: { kind: 'dm', userId: 'u' }, direction: 'below' },
      ],
    });
    const opened: unknown[] = [];
    const unregister = registerWorkspaceOpener((spec, direction) => opened.push([spec, direction]));
    openInSplitView({ kind: 'notes' }, 'left');
    unregister();
    expect(opened).toEqual([[{ kind: 'notes' }, 'left']]);
    expect(useWorkspaceStore.getState().pending).toHaveLength(2);
  });
});
