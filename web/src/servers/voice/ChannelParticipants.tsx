// The participants listed under a voice or video channel row, with the rights
// the viewer holds over them in that channel (asked again whenever the
// server's permission cache changes).
import { useSnapshot } from 'valtio';
import { checkAnyPermission, checkPermission, PERMISSIONS, permissionState } from '../../core/permissions/index.ts';
import type { MemberListItem } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import type { Server } from '../../core/records/index.ts';
import { useProfileCard } from '../../profileCard/index.ts';
import { useChannelVoiceState } from '../../voice/useChannelVoiceState.ts';
import { participantRows } from './participants.ts';
import { VoiceChannelParticipant } from './VoiceChannelParticipant.tsx';
import './voice.css';

/** What the viewer may do to the participants of one channel. */
export function useParticipantRights(serverId: string, channelId: string) {
  // Read so the rights are asked again when the cache changes.
  void useSnapshot(permissionState).bulkPermissionCache[serverId];
  const ask = (check: () => boolean) => {
    try {
      return check();
    } catch {
      return false;
    }
  };
  return {
    canMove: ask(() => checkPermission(serverId, PERMISSIONS.MOVE_MEMBERS, channelId)),
    canMute: ask(() => checkAnyPermission(serverId, [PERMISSIONS.MUTE_MEMBERS, PERMISSIONS.MANAGE_CHANNELS], channelId)),
    canDeafen: ask(() => checkAnyPermission(serverId, [PERMISSIONS.DEAFEN_MEMBERS, PERMISSIONS.MANAGE_CHANNELS], channelId)),
  };
}

export function ChannelParticipants({ serverId, channelId }: { serverId: string; channelId: string }) {
  const states = useChannelVoiceState(serverId)[channelId];
  const { memberListItems, currentServer } = useSnapshot(serverStoreState);
  const rights = useParticipantRights(serverId, channelId);
  const card = useProfileCard({ currentServer: currentServer as Server | null });
  const rows = participantRows(states, memberListItems as MemberListItem[]);
  if (rows.length === 0) return card.element;
  return (
    <div className="srv-voice-users" data-voice-channel={channelId}>
      {rows.map((user) => (
        <VoiceChannelParticipant key={user.id} user={user} channelId={channelId} serverId={serverId} canMove={rights.canMove} canMute={rights.canMute} canDeafen={rights.canDeafen} onClick={card.show} />
      ))}
      {card.element}
    </div>
  );
}
