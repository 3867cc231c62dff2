// The side list of a call's participants: who is there with their microphone, camera, screen and
// connection; a press on a row pins that participant; for others the moderator's server mute and
// deafen and a local volume with its mute.
import { useState } from 'react';
import { useLingui } from '@lingui/react/macro';
import { Track } from '../voice/index.ts';
import { Headphones, Mic, MicOff, MonitorUp, Video, Volume2 } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { checkAnyPermission, PERMISSIONS } from '../core/permissions/index.ts';
import {
  getParticipantVolume,
  livekitState,
  pinParticipant,
  serverDeafenUser,
  serverMuteUser,
  setParticipantVolume,
  voiceState,
  type CallParticipant,
  type CallRoom,
} from '../voice/index.ts';
import { sourceOn } from './roomHooks.ts';

interface VoiceFlags {
  selfMute?: boolean;
  selfDeaf?: boolean;
  selfVideo?: boolean;
  selfStream?: boolean;
  serverMute?: boolean;
  serverDeaf?: boolean;
}

export interface ParticipantMarks {
  mic: boolean;
  camera: boolean;
  screen: boolean;
}

/** The two characters of a name shown in place of a picture. */
export const initialsOf = (name: string): string => name.slice(0, 2);

/** Microphone, camera and screen of a row: the voice record's flags when one is known, else the room's. */
export function participantMarks(room: ParticipantMarks, record: VoiceFlags | null): ParticipantMarks {
  if (!record) return room;
  return {
    mic: !(record.selfMute || record.serverMute),
    camera: record.selfVideo ?? room.camera,
    screen: record.selfStream ?? room.screen,
  };
}

export function CallParticipantList({ room, participants, serverId, channelId }: { room: CallRoom; participants: CallParticipant[]; serverId: string | null; channelId: string | null }) {
  const { t } = useLingui();
  const voice = useSnapshot(voiceState);
  const snap = useSnapshot(livekitState);
  const [volumeOpen, setVolumeOpen] = useState<string | null>(null);
  const mayMute = !!serverId && !!channelId && checkAnyPermission(serverId, [PERMISSIONS.MUTE_MEMBERS, PERMISSIONS.MANAGE_CHANNELS], channelId);
  const mayDeafen = !!serverId && !!channelId && checkAnyPermission(serverId, [PERMISSIONS.DEAFEN_MEMBERS, PERMISSIONS.MANAGE_CHANNELS], channelId);
  void snap.participantVolumes;

  return (
    <aside className="call-list" aria-label={t`Participants`} data-testid="call-participant-list">
      {participants.map((participant) => {
        const name = participant.name || participant.identity || t`User`;
        const local = participant === room.localParticipant;
        const location = voice.userLocations[participant.identity];
        const record = local || !location ? null : ((voice.voiceStates[location.serverId]?.[location.channelId]?.[participant.identity] ?? null) as VoiceFlags | null);
        const marks = local
          ? { mic: sourceOn(participant, Track.Source.Microphone), camera: sourceOn(participant, Track.Source.Camera), screen: sourceOn(participant, Track.Source.ScreenShare) }
          : participantMarks({ mic: sourceOn(participant, Track.Source.Microphone), camera: sourceOn(participant, Track.Source.Camera), screen: sourceOn(participant, Track.Source.ScreenShare) }, record);
        const quality = (participant as { connectionQuality?: string }).connectionQuality ?? 'unknown';
        const volume = local ? 100 : getParticipantVolume(participant.identity);
        const serverMuted = !!record?.serverMute;
        const serverDeafened = !!record?.serverDeaf;
        return (
          <div key={participant.identity} className="call-list__entry" data-testid="call-list-row" data-identity={participant.identity}>
            <div className="call-list__row">
              <button type="button" className="call-list__pin" title={t`Pin ${name}`} onClick={() => pinParticipant(participant.identity)}>
                <span className="call-list__initials" aria-hidden="true">
                  {initialsOf(name)}
                </span>
                <span className="call-list__name">{local ? t`${name} (You)` : name}</span>
              </button>
              <span className="call-list__marks">
                {marks.mic ? <Mic size={14} aria-label={t`Microphone on`} /> : <MicOff size={14} aria-label={t`Muted`} />}
                {marks.camera ? <Video size={14} aria-label={t`Camera on`} /> : null}
                {marks.screen ? <MonitorUp size={14} aria-label={t`Screen sharing`} /> : null}
                {serverDeafened || record?.selfDeaf ? <Headphones size={14} aria-label={t`Deafened`} /> : null}
              </span>
              <span className={`call-list__quality call-list__quality--${quality}`} title={t`Connection: ${quality}`} aria-label={t`Connection: ${quality}`} />
            </div>
            {!local ? (
              <div className="call-list__actions">
                {mayMute && serverId && channelId ? (
                  <button type="button" className="call-list__action" onClick={() => serverMuteUser(participant.identity, serverId, channelId)}>
                    {serverMuted ? t`Server unmute` : t`Server mute`}
                  </button>
                ) : null}
                {mayDeafen && serverId && channelId ? (
                  <button type="button" className="call-list__action" onClick={() => serverDeafenUser(participant.identity, serverId, channelId)}>
                    {serverDeafened ? t`Server undeafen` : t`Server deafen`}
                  </button>
                ) : null}
                <button
                  type="button"
                  className="call-list__action"
                  aria-label={t`Adjust volume`}
                  title={t`Adjust volume`}
                  aria-expanded={volumeOpen === participant.identity}
                  onClick={() => setVolumeOpen(volumeOpen === participant.identity ? null : participant.identity)}
                >
                  <Volume2 size={14} />
                  {volume !== 100 ? <span className="call-list__badge">{volume}%</span> : null}
                </button>
              </div>
            ) : null}
            {!local && volumeOpen === participant.identity ? (
              <div className="call-list__volume">
                <input
                  type="range"
                  min={0}
                  max={100}
                  value={volume}
                  aria-label={t`Volume for ${name}`}
                  onChange={(event) => setParticipantVolume(participant.identity, Number(event.target.value))}
                />
                <span>{volume}%</span>
                <button type="button" className="call-list__action" onClick={() => setParticipantVolume(participant.identity, volume === 0 ? 100 : 0)}>
                  {volume === 0 ? t`Unmute locally` : t`Mute locally`}
                </button>
              </div>
            ) : null}
          </div>
        );
      })}
    </aside>
  );
}
