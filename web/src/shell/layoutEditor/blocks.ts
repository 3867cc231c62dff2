// The blocks the user can bring into the split view from the layout editor
// (and the settings page): friends, notes, and the pinned messages of the
// channel on screen.
import { msg } from '@lingui/core/macro';
import type { MessageDescriptor } from '@lingui/core';
import { type PaneSpec, WIDGET_DRAG_TYPE } from '../../splitView/spec.ts';

export { WIDGET_DRAG_TYPE };

export interface BlockEntry {
  key: 'friends' | 'notes' | 'pins';
  label: MessageDescriptor;
  /** Absent for pins, whose hint is "#" and the channel's name. */
  hint?: MessageDescriptor;
  channelName?: string;
  spec: PaneSpec;
}

const NO_PINS_TYPES = new Set(['voice', 'video', 'calendar', 'tasks', 'threads']);

interface ChannelLike {
  id: string;
  serverId?: string | null;
  name?: string | null;
  type?: string | null;
}

/** The blocks offered for the channel on screen (or none). */
export function offeredBlocks(channel: ChannelLike | null | undefined): BlockEntry[] {
  const blocks: BlockEntry[] = [
    { key: 'friends', label: msg`Friends`, hint: msg`Who is online and in voice`, spec: { kind: 'friends' } },
    { key: 'notes', label: msg`Notes`, hint: msg`A scratchpad kept on this device`, spec: { kind: 'notes' } },
  ];
  if (channel?.id && channel.serverId && !NO_PINS_TYPES.has(channel.type ?? '')) {
    blocks.push({
      key: 'pins',
      label: msg`Pinned messages`,
      channelName: channel.name ?? '',
      spec: { kind: 'pins', serverId: channel.serverId, channelId: channel.id },
    });
  }
  return blocks;
}
