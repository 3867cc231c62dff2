// A pane's tab title: the name the user gave it, else what the pane shows.
import { useEffect } from 'react';
import { useWorkspaceStore } from '../store.ts';

export interface PaneHandle {
  id: string;
  setTitle: (title: string) => void;
}

export function usePaneTitle(pane: PaneHandle, natural: string): void {
  const custom = useWorkspaceStore((state) => state.paneSettings[pane.id]?.title);
  const title = custom || natural;
  useEffect(() => {
    pane.setTitle(title);
  }, [pane, title]);
}
