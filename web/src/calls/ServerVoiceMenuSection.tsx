// The voice part of a server's menu while this device is in a call in that server: where the call
// is, mute and deafen (held by a moderator's mute or deafen), the output volume, and disconnect.
import { useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { logger } from '../core/logger.ts';
import { serverStoreState } from '../core/servers/index.ts';
import { menuItem, menuItemDanger } from '../shell/ui/index.ts';
import { callState, livekitState, requestVoiceDisconnect, settingsState, toggleDeafen, toggleMute, updateAudioSettings, voiceMediaState, type CallContext } from '../voice/index.ts';
import './serverVoiceMenu.css';

const log = logger('ServerVoiceMenuSection');

/** What the section reads of this device's call. */
export interface VoiceMenuDevice {
  isInCall: boolean;
  currentCallId: string | null;
  currentCall: { context?: CallContext | string | null } | null;
}

export interface VoiceMenuPlace {
  channelId: string | null;
  channelName: string | null;
}

function contextOf(raw: CallContext | string | null | undefined): CallContext | null {
  if (typeof raw === 'string') {
    try {
      raw = JSON.parse(raw) as CallContext;
    } catch {
      return null;
    }
  }
  return raw && typeof raw === 'object' ? raw : null;
}

/**
 * Where this device's call sits in the server, or null when it is in no call there. A connected
 * media room stands for being in the call while the call record catches up.
 */
export function voiceMenuPlace(device: VoiceMenuDevice, roomConnected: boolean, serverId: string | null | undefined): VoiceMenuPlace | null {
  if (!serverId || !device.currentCallId || !(device.isInCall || roomConnected)) return null;
  const context = contextOf(device.currentCall?.context);
  if (!context || context.serverId !== serverId) return null;
  const text = (value: unknown) => (typeof value === 'string' && value ? value : null);
  return { channelId: text(context.channelId), channelName: text(context.channelName) };
}

/** The output volume in whole per cent, 0 to 100 (100 when unset). */
export function outputVolumePercent(value: unknown): number {
  const number = typeof value === 'number' && Number.isFinite(value) ? value : 100;
  return Math.round(Math.min(100, Math.max(0, number)));
}

export function ServerVoiceMenuSection({ serverId, onAction }: { serverId: string; onAction?: () => void }) {
  const { t } = useLingui();
  const calls = useSnapshot(callState);
  const room = useSnapshot(livekitState);
  const media = useSnapshot(voiceMediaState);
  const settings = useSnapshot(settingsState);
  const channels = useSnapshot(serverStoreState).serverChannels[serverId] as readonly { id: string; name?: string }[] | undefined;
  const place = voiceMenuPlace(calls.device as VoiceMenuDevice, room.connectionState === 'connected', serverId);
  if (!place) return null;

  const channelName = place.channelName ?? channels?.find((channel) => channel.id === place.channelId)?.name ?? place.channelId ?? '';
  const muteHeld = media.serverMuted || media.permissionMuted;
  const deafHeld = media.serverDeafened;
  const volume = outputVolumePercent((settings.audioSettings as { speakerVolume?: number }).speakerVolume);

  // Through the voice intent, so that nothing later joins the channel again and the room goes too.
  const disconnect = async () => {
    onAction?.();
    try {
      await requestVoiceDisconnect();
    } catch (error) {
      log.error('Disconnect from server menu failed:', error);
    }
  };

  return (
    <div className="server-voice-menu" role="group" aria-label={t`Voice connected`} data-testid="server-voice-menu">
      <hr className="server-menu__sep" />
      <div className="server-voice-menu__where">
        <span className="server-voice-menu__state">{t`Voice connected`}</span>
        <span className="server-voice-menu__channel" data-testid="server-voice-menu-channel">
          {channelName}
        </span>
      </div>
      <button
        type="button"
        role="menuitem"
        className={menuItem}
        disabled={muteHeld}
        title={muteHeld ? t`You have been muted by a moderator` : undefined}
        data-testid="server-voice-menu-mute"
        onClick={() => void toggleMute()}
      >
        {media.selfMute ? t`Unmute` : t`Mute`}
      </button>
      <button
        type="button"
        role="menuitem"
        className={menuItem}
        disabled={deafHeld}
        title={deafHeld ? t`You have been deafened by a moderator` : undefined}
        data-testid="server-voice-menu-deafen"
        onClick={() => void toggleDeafen()}
      >
        {media.selfDeaf ? t`Undeafen` : t`Deafen`}
      </button>
      <label className="server-voice-menu__volume">
        <span>{t`Output volume`}</span>
        <input
          type="range"
          min={0}
          max={100}
          value={volume}
          aria-label={t`Output volume`}
          aria-valuetext={`${volume}%`}
          onChange={(event) => void updateAudioSettings({ speakerVolume: Number(event.target.value) })}
        />
        <span className="server-voice-menu__percent">{volume}%</span>
      </label>
      <button type="button" role="menuitem" className={menuItemDanger} data-testid="server-voice-menu-disconnect" onClick={() => void disconnect()}>
        {t`Disconnect`}
      </button>
    </div>
  );
}
