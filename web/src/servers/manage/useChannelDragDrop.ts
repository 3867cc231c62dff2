// The drag state of the channel list: channels dragged before or after other
// channels or onto a category, categories dragged before or after each other,
// and text-like channels dragged into the workspace. The list renders the drop
// slots and highlights from this state; channel moves show when the back end's
// events arrive, category moves at once.
import { useCallback, useRef, useState, type DragEvent } from 'react';
import { t } from '@lingui/core/macro';
import { logger } from '../../core/logger.ts';
import type { Channel } from '../../core/records/index.ts';
import { reorderCategories, reorderChannel } from '../../core/servers/index.ts';
import { showErrorToast, showSuccessToast } from '../../shell/ui/index.ts';
import { setSplitDragLabel } from '../../splitView/index.ts';
import type { CategoryGroup } from '../view/channelGroups.ts';
import { categoryMoveOrders, channelDropPosition, isSyntheticGroup, isTextLike, type DropPosition } from './channelOrder.ts';

const log = logger('ChannelDragDrop');

export const CHANNEL_DRAG_TYPE = 'application/x-velmor-channel';

export interface DropTarget {
  type: 'category' | 'category-reorder' | 'channel-reorder' | null;
  id: string | null;
  position: DropPosition;
}

const NO_TARGET: DropTarget = { type: null, id: null, position: 'before' };

const halfOf = (event: DragEvent<HTMLElement>): DropPosition => {
  const rect = event.currentTarget.getBoundingClientRect();
  return event.clientY < rect.top + rect.height / 2 ? 'before' : 'after';
};

export function useChannelDragDrop(serverId: string, groups: readonly CategoryGroup[], canManage: boolean) {
  const [draggedChannel, setDraggedChannelState] = useState<Channel | null>(null);
  const [draggedCategory, setDraggedCategoryState] = useState<CategoryGroup | null>(null);
  const [dropTarget, setDropTargetState] = useState<DropTarget>(NO_TARGET);
  // Drag events come faster than renders: the handlers read the drag from refs set at once.
  const channelRef = useRef<Channel | null>(null);
  const categoryRef = useRef<CategoryGroup | null>(null);
  const targetRef = useRef<DropTarget>(NO_TARGET);
  const setDraggedChannel = (channel: Channel | null) => {
    channelRef.current = channel;
    setDraggedChannelState(channel);
  };
  const setDraggedCategory = (group: CategoryGroup | null) => {
    categoryRef.current = group;
    setDraggedCategoryState(group);
  };
  const setDropTarget = (target: DropTarget) => {
    targetRef.current = target;
    setDropTargetState(target);
  };

  const clear = () => {
    setDraggedChannel(null);
    setDraggedCategory(null);
    setDropTarget(NO_TARGET);
  };

  const groupOf = useCallback((channelId: string) => groups.find((group) => group.channels.some((channel) => channel.id === channelId)), [groups]);

  const handleChannelDragStart = (event: DragEvent<HTMLElement>, channel: Channel) => {
    if ((event.target as HTMLElement).closest?.('[data-voice-participant]')) {
      event.preventDefault();
      return;
    }
    const textLike = isTextLike(channel.type);
    if (textLike) {
      try {
        event.dataTransfer.setData(CHANNEL_DRAG_TYPE, JSON.stringify({ serverId, channelId: channel.id }));
        setSplitDragLabel(`#${channel.name}`, 'channel');
      } catch {
        // The workspace drag is a convenience.
      }
    }
    if (!canManage) {
      if (textLike) event.dataTransfer.effectAllowed = 'copy';
      else event.preventDefault();
      return;
    }
    setDraggedChannel(channel);
    event.dataTransfer.effectAllowed = textLike ? 'copyMove' : 'move';
    event.dataTransfer.setData('text/plain', '');
  };

  const handleChannelDragEnd = () => {
    setSplitDragLabel(null);
    clear();
  };

  const handleCategoryDragStart = (event: DragEvent<HTMLElement>, group: CategoryGroup) => {
    event.stopPropagation();
    if (!canManage) {
      event.preventDefault();
      return;
    }
    setDraggedCategory(group);
    event.dataTransfer.effectAllowed = 'move';
    event.dataTransfer.setData('text/plain', '');
  };

  const handleIndicatorDragOver = (event: DragEvent<HTMLElement>, target: DropTarget) => {
    if (!channelRef.current && !categoryRef.current) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = 'move';
    setDropTarget(target);
  };

  const handleCategoryDragOverForReorder = (event: DragEvent<HTMLElement>, group: CategoryGroup) => {
    if (!categoryRef.current || isSyntheticGroup(group.id)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    setDropTarget({ type: 'category-reorder', id: group.id, position: halfOf(event) });
  };

  const handleCategoryDragOver = (event: DragEvent<HTMLElement>, group: CategoryGroup) => {
    if (categoryRef.current) {
      handleCategoryDragOverForReorder(event, group);
      return;
    }
    if (!channelRef.current) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    if (targetRef.current.type !== 'channel-reorder' || !group.channels.some((channel) => channel.id === targetRef.current.id)) {
      setDropTarget({ type: 'category', id: group.id, position: 'before' });
    }
  };

  const handleCategoryDragLeave = (event: DragEvent<HTMLElement>) => {
    const next = event.relatedTarget as Node | null;
    if (next && (event.currentTarget.contains(next) || (next as HTMLElement).closest?.('[data-drop-slot]'))) return;
    setDropTarget(NO_TARGET);
  };

  const dropCategory = async (targetId: string, position: DropPosition) => {
    const dragged = categoryRef.current;
    clear();
    if (!dragged) return;
    const orders = categoryMoveOrders(groups, dragged.id, targetId, position);
    if (!orders) return;
    const result = await reorderCategories(serverId, orders);
    if (result.success) showSuccessToast(t`"${dragged.name}" category reordered`);
    else {
      log.error('Error reordering category:', result.error);
      showErrorToast(t`Error reordering category: ${result.error}`);
    }
  };

  const handleCategoryDropForReorder = (event: DragEvent<HTMLElement>, group: CategoryGroup) => {
    if (!categoryRef.current) return;
    event.preventDefault();
    event.stopPropagation();
    const position = targetRef.current.type === 'category-reorder' && targetRef.current.id === group.id ? targetRef.current.position : halfOf(event);
    void dropCategory(group.id, position);
  };

  const handleCategoryDrop = (event: DragEvent<HTMLElement>, group: CategoryGroup) => {
    if (categoryRef.current) {
      handleCategoryDropForReorder(event, group);
      return;
    }
    const dragged = channelRef.current;
    if (!dragged) return;
    event.preventDefault();
    // A drop that a channel row or slot inside the block already took.
    if (targetRef.current.type === 'channel-reorder') {
      handleChannelDropForReorder(event);
      return;
    }
    clear();
    const synthetic = isSyntheticGroup(group.id);
    void reorderChannel(serverId, dragged.id, synthetic ? null : group.id, 0).then((result) => {
      if (result.success) {
        const where = synthetic ? t`Uncategorized` : t`category`;
        showSuccessToast(t`"${dragged.name}" moved to ${where}`);
      } else {
        log.error('Error moving channel between categories:', result.error);
        showErrorToast(t`Error moving channel: ${result.error}`);
      }
    });
  };

  const handleChannelDragOverForReorder = (event: DragEvent<HTMLElement>, channel: Channel) => {
    if (!channelRef.current || channelRef.current.id === channel.id) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = 'move';
    setDropTarget({ type: 'channel-reorder', id: channel.id, position: halfOf(event) });
  };

  function handleChannelDropForReorder(event: DragEvent<HTMLElement>) {
    event.preventDefault();
    event.stopPropagation();
    const dragged = channelRef.current;
    const target = targetRef.current;
    clear();
    if (!dragged || target.type !== 'channel-reorder' || !target.id || target.id === dragged.id) return;
    const source = groupOf(dragged.id);
    const destination = groupOf(target.id);
    if (!source || !destination) return;
    const position = channelDropPosition(destination, dragged.id, target.id, target.position);
    if (position === null) return;
    const within = source.id === destination.id;
    void reorderChannel(serverId, dragged.id, isSyntheticGroup(destination.id) ? null : destination.id, position).then((result) => {
      if (result.success) showSuccessToast(within ? t`"${dragged.name}" moved within category` : t`"${dragged.name}" moved`);
      else {
        log.error('Error reordering channel:', result.error);
        showErrorToast(t`Error reordering channel: ${result.error}`);
      }
    });
  }

  /** A drop on a category slot: the category's own position decides. */
  const handleSlotDrop = (event: DragEvent<HTMLElement>) => {
    if (targetRef.current.type === 'category-reorder' && targetRef.current.id) {
      event.preventDefault();
      event.stopPropagation();
      void dropCategory(targetRef.current.id, targetRef.current.position);
    } else if (targetRef.current.type === 'channel-reorder') handleChannelDropForReorder(event);
  };

  /**
   * The space around a category's block that belongs to neither its slots nor
   * the block (the block's top margin): a category drag over it aims before or
   * after that category by the half it is in, and stays droppable. An opening
   * slot pushes the header down and can leave the pointer there.
   */
  const handleGapDragOver = (event: DragEvent<HTMLElement>, group: CategoryGroup) => {
    if (event.target !== event.currentTarget || !categoryRef.current || isSyntheticGroup(group.id)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    const position = halfOf(event);
    const current = targetRef.current;
    if (current.type !== 'category-reorder' || current.id !== group.id || current.position !== position) {
      setDropTarget({ type: 'category-reorder', id: group.id, position });
    }
  };

  const handleGapDrop = (event: DragEvent<HTMLElement>) => {
    if (event.target !== event.currentTarget || !categoryRef.current) return;
    handleSlotDrop(event);
  };

  return {
    draggedChannel,
    draggedCategory,
    dropTarget,
    handleChannelDragStart,
    handleChannelDragEnd,
    handleCategoryDragStart,
    handleCategoryDragEnd: clear,
    handleIndicatorDragOver,
    handleCategoryDragOverForReorder,
    handleCategoryDropForReorder,
    handleCategoryDragOver,
    handleCategoryDragLeave,
    handleCategoryDrop,
    handleChannelDragOverForReorder,
    handleChannelDropForReorder,
    handleSlotDrop,
    handleGapDragOver,
    handleGapDrop,
  };
}
