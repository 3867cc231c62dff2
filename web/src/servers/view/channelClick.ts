// What a click on a channel row does by kind: text-like kinds open the channel
// view; a voice or video channel checks that the user may connect, shows the
// channel and joins its call; the kinds with a view of their own are listed here.
import type { ComponentType } from 'react';
import { t } from '@lingui/core/macro';
import { checkPermission, PERMISSIONS } from '../../core/permissions/index.ts';
import type { Channel } from '../../core/records/index.ts';
import { showErrorToast } from '../../shell/ui/index.ts';
import { TaskChannel } from '../../tasks/index.ts';
import { Calendar } from '../../calendar/index.ts';
import { ForumChannelView } from '../../forums/index.ts';
import { joinVoiceChannel as requestVoiceChannel } from '../../voice/index.ts';
import { VoiceChannelKindView } from '../../calls/index.ts';

export interface ChannelKindViewProps {
  serverId: string;
  channelId: string;
  channelName: string;
}

/** The content of the kinds that have a view of their own, by channel type. */
export const CHANNEL_KIND_VIEWS: Partial<Record<string, ComponentType<ChannelKindViewProps>>> = {
  tasks: TaskChannel,
  calendar: Calendar,
  threads: ForumChannelView,
  voice: VoiceChannelKindView,
  video: VoiceChannelKindView,
};

const NOT_TEXT = new Set(['threads', 'voice', 'video', 'calendar', 'tasks']);

/** Text-like kinds show the channel view and take the threads and member panels. */
export function isTextLike(type: string | null | undefined): boolean {
  return !NOT_TEXT.has(String(type));
}

/**
 * A click on a voice or video channel: the user must be allowed to connect;
 * then the channel is shown and the voice-channel intent joins it.
 */
export async function joinVoiceChannel(channel: Channel, show: () => void): Promise<void> {
  if (!checkPermission(channel.serverId, PERMISSIONS.CONNECT, channel.id)) {
    showErrorToast(t`You do not have permission to connect to this voice channel`);
    return;
  }
  show();
  await requestVoiceChannel(channel.serverId, channel.id, channel.name);
}
