// The split-view workspace: panes opened beside the page. The client has no
// split view yet: a conversation opens in the main view instead, the other
// panes and the drag label do nothing.
import { dmPath } from '../core/dms/index.ts';
import { navigateTo } from '../core/navigation/index.ts';

/** What the split-view workspace opens beside the page. */
export type PaneSpec =
  | { kind: 'friends' }
  | { kind: 'notes' }
  | { kind: 'pins'; serverId: string; channelId: string }
  | { kind: 'channel'; serverId: string; channelId: string }
  | { kind: 'dm'; userId: string; username?: string | null };

/** Opens a pane beside the page in the split view. */
export function openInSplitView(spec: PaneSpec): void {
  if (spec.kind === 'dm' && spec.userId) navigateTo(dmPath({ id: spec.userId, username: spec.username }));
}

/** The split view's drag label while a block is dragged into it. */
export function setSplitDragLabel(_label: string | null, _kind?: 'widget' | 'channel'): void {}
