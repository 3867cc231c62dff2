// The workspace's persisted state: whether the main area is a workspace, the
// dock layout, each pane's name and text size, and (in memory only) the panes
// asked for before the workspace mounted.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import type { PaneSpec, SplitDirection } from './spec.ts';

export const WORKSPACE_STORAGE_KEY = 'velmor-workspace-v1';

export interface PaneSettings {
  title?: string;
  zoom?: number;
}

export interface PendingPane {
  spec: PaneSpec;
  direction: SplitDirection;
}

export interface WorkspaceState {
  active: boolean;
  layout: object | null;
  paneSettings: Record<string, PaneSettings>;
  pending: PendingPane[];
  setLayout: (layout: object | null) => void;
  updatePaneSettings: (id: string, changes: PaneSettings) => void;
  forgetPane: (id: string) => void;
  resetWorkspace: () => void;
}

type Stored = Pick<WorkspaceState, 'active' | 'layout' | 'paneSettings'>;

/** The number of panels a stored dock layout holds (0 for anything unreadable). */
export function layoutPanelCount(layout: unknown): number {
  if (typeof layout !== 'object' || layout === null) return 0;
  const panels = (layout as { panels?: unknown }).panels;
  return typeof panels === 'object' && panels !== null ? Object.keys(panels).length : 0;
}

/** The stored fields as read at start: an active workspace with at most one panel starts inactive without a layout. */
export function startingState(stored: unknown): Stored {
  const raw = (typeof stored === 'object' && stored !== null ? stored : {}) as Partial<Record<keyof Stored, unknown>>;
  const settings = typeof raw.paneSettings === 'object' && raw.paneSettings !== null ? (raw.paneSettings as Record<string, PaneSettings>) : {};
  const layout = typeof raw.layout === 'object' && raw.layout !== null ? raw.layout : null;
  const active = raw.active === true;
  if (active && layoutPanelCount(layout) <= 1) return { active: false, layout: null, paneSettings: settings };
  return { active, layout, paneSettings: settings };
}

export const useWorkspaceStore = create<WorkspaceState>()(
  persist(
    (set) => ({
      active: false,
      layout: null,
      paneSettings: {},
      pending: [],
      setLayout: (layout) => set({ layout }),
      updatePaneSettings: (id, changes) => set((state) => ({ paneSettings: { ...state.paneSettings, [id]: { ...state.paneSettings[id], ...changes } } })),
      forgetPane: (id) =>
        set((state) => {
          if (!(id in state.paneSettings)) return state;
          const { [id]: _gone, ...rest } = state.paneSettings;
          return { paneSettings: rest };
        }),
      resetWorkspace: () => set({ active: false, layout: null, paneSettings: {}, pending: [] }),
    }),
    {
      name: WORKSPACE_STORAGE_KEY,
      version: 1,
      storage: createJSONStorage(() => localStorage),
      partialize: (state): Stored => ({ active: state.active, layout: state.layout, paneSettings: state.paneSettings }),
      merge: (stored, current) => ({ ...current, ...startingState(stored) }),
    },
  ),
);
