// Drag data for the rows that can be dragged into the split view: a
// conversation row and a channel row spread these props on their element.
import type { DragEvent } from 'react';
import { setSplitDragLabel } from './dragLabel.ts';
import { CHANNEL_DRAG_TYPE, DM_DRAG_TYPE } from './spec.ts';

export interface DragSourceProps {
  draggable: true;
  onDragStart: (event: DragEvent) => void;
  onDragEnd: () => void;
}

/** A conversation row: its user id as pane data, "velmor-dm:<userId>" as text, and its name on the ghost. */
export function conversationDragProps(userId: string, name?: string | null): DragSourceProps {
  return {
    draggable: true,
    onDragStart: (event) => {
      event.dataTransfer.effectAllowed = 'copyMove';
      event.dataTransfer.setData(DM_DRAG_TYPE, JSON.stringify({ userId }));
      event.dataTransfer.setData('text/plain', `velmor-dm:${userId}`);
      setSplitDragLabel(name || null, 'dm');
    },
    onDragEnd: () => setSplitDragLabel(null),
  };
}

/** A channel row: its server and channel as pane data and its name on the ghost. */
export function channelDragProps(serverId: string, channelId: string, name?: string | null): DragSourceProps {
  return {
    draggable: true,
    onDragStart: (event) => {
      event.dataTransfer.effectAllowed = 'copyMove';
      event.dataTransfer.setData(CHANNEL_DRAG_TYPE, JSON.stringify({ serverId, channelId }));
      setSplitDragLabel(name ? `#${name}` : null, 'channel');
    },
    onDragEnd: () => setSplitDragLabel(null),
  };
}
