// The split-view workspace: panes opened beside the page. The client has no
// split view: opening a pane and the drag label do nothing.

/** What the split-view workspace opens beside the page. */
export type PaneSpec =
  | { kind: 'friends' }
  | { kind: 'notes' }
  | { kind: 'pins'; serverId: string; channelId: string }
  | { kind: 'channel'; serverId: string; channelId: string };

/** Opens a pane beside the page in the split view. */
export function openInSplitView(_spec: PaneSpec): void {}

/** The split view's drag label while a block is dragged into it. */
export function setSplitDragLabel(_label: string | null, _kind?: 'widget' | 'channel'): void {}
