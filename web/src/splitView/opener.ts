// Opening a pane beside the page: straight into the mounted workspace, or
// queued until it mounts (which asking for a pane turns on).
import { MOBILE_MAX_WIDTH } from '../shell/styles/tokens.ts';
import type { PaneSpec, SplitDirection } from './spec.ts';
import { useWorkspaceStore } from './store.ts';

type Opener = (spec: PaneSpec, direction: SplitDirection) => void;

let opener: Opener | null = null;

/** The mounted workspace registers itself; the returned function unregisters it. */
export function registerWorkspaceOpener(open: Opener): () => void {
  opener = open;
  return () => {
    if (opener === open) opener = null;
  };
}

/** The width from which the main area can be a workspace. */
export const WORKSPACE_MIN_WIDTH = MOBILE_MAX_WIDTH + 1;

export function isWideScreen(): boolean {
  return typeof window !== 'undefined' && window.innerWidth >= WORKSPACE_MIN_WIDTH;
}

/** Opens a pane beside the page in the split view. */
export function openInSplitView(spec: PaneSpec, direction: SplitDirection = 'right'): void {
  if (opener) {
    opener(spec, direction);
    return;
  }
  useWorkspaceStore.setState((state) => ({ active: true, pending: [...state.pending, { spec, direction }] }));
}
