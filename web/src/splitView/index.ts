// The split-view workspace: panes opened beside the page (channels,
// conversations, pins, friends, notes), the main area's drop zones, and the
// drag data and titles of what can be dragged into it.
export {
  CHANNEL_DRAG_TYPE,
  DM_DRAG_TYPE,
  MAIN_PANE_ID,
  WIDGET_DRAG_TYPE,
  paneIdOf,
  type PaneKind,
  type PaneSpec,
  type SplitDirection,
} from './spec.ts';
export { openInSplitView, isWideScreen } from './opener.ts';
export { setSplitDragLabel, type DragKind } from './dragLabel.ts';
export { channelDragProps, conversationDragProps, type DragSourceProps } from './dragSources.ts';
export { useWorkspaceStore, WORKSPACE_STORAGE_KEY, type PaneSettings, type WorkspaceState } from './store.ts';
export { useSplitDropZones, type SplitDropZones } from './useSplitDropZones.tsx';
export { SplitMain } from './SplitMain.tsx';
