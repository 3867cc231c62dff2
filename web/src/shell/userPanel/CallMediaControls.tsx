// The user panel's microphone and deafen buttons, with the microphone and speaker volume
// popovers while in a call.
import { useEffect, useRef, useState } from 'react';
import { useLingui } from '@lingui/react/macro';
import { ChevronUp, Headphones, HeadphoneOff, Mic, MicOff } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { callState, settingsState, toggleDeafen, toggleMute, voiceMediaState } from '../../voice/index.ts';

type AudioSettings = typeof settingsState.audioSettings & { microphoneVolume?: number };

export function CallMediaControls() {
  const { t } = useLingui();
  const media = useSnapshot(voiceMediaState);
  const calls = useSnapshot(callState);
  const audio = useSnapshot(settingsState).audioSettings as AudioSettings;
  const [open, setOpen] = useState<'mic' | 'speaker' | null>(null);
  const box = useRef<HTMLDivElement | null>(null);
  const inCall = calls.device.isInCall;
  const muted = media.selfMute || media.serverMuted;
  const muteBlocked = media.serverMuted || media.permissionMuted;
  const deafened = media.selfDeaf || media.serverDeafened;

  useEffect(() => {
    if (!open) return;
    const away = (event: PointerEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(null);
    };
    document.addEventListener('pointerdown', away, true);
    return () => document.removeEventListener('pointerdown', away, true);
  }, [open]);

  const muteName = media.selfMute ? t`Unmute` : t`Mute`;
  const slider = (which: 'mic' | 'speaker') => {
    const key = which === 'mic' ? 'microphoneVolume' : 'speakerVolume';
    const value = (audio[key] as number | undefined) ?? 100;
    return (
      <div className="user-panel__volume-pop" role="dialog">
        <strong>{which === 'mic' ? t`Mic` : t`Speaker`}</strong>
        <input
          type="range"
          min={0}
          max={100}
          value={value}
          aria-label={which === 'mic' ? t`Microphone volume` : t`Speaker volume`}
          onChange={(event) => ((settingsState.audioSettings as AudioSettings)[key] = Number(event.target.value))}
        />
        <span>{value}%</span>
      </div>
    );
  };

  return (
    <div className="user-panel__call-media" ref={box}>
      <button
        type="button"
        className={`user-panel__tool${muted || media.permissionMuted ? ' user-panel__tool--danger' : ''}`}
        aria-label={muteName}
        title={media.serverMuted ? t`Server muted by admin` : muteName}
        style={muteBlocked ? { cursor: 'not-allowed' } : undefined}
        data-testid="user-panel-mute"
        onClick={() => (muteBlocked ? undefined : void toggleMute())}
      >
        {muted ? <MicOff size={18} aria-hidden="true" /> : <Mic size={18} aria-hidden="true" />}
      </button>
      {inCall ? (
        <button type="button" className="user-panel__chevron" aria-label={t`Mic volume`} title={t`Mic volume`} onClick={() => setOpen(open === 'mic' ? null : 'mic')}>
          <ChevronUp size={12} aria-hidden="true" />
        </button>
      ) : null}
      {open === 'mic' ? slider('mic') : null}
      <button
        type="button"
        className={`user-panel__tool${deafened ? ' user-panel__tool--danger' : ''}`}
        aria-label={media.selfDeaf ? t`Undeafen` : t`Deafen`}
        title={media.serverDeafened ? t`Server deafened by admin` : media.selfDeaf ? t`Undeafen` : t`Deafen`}
        data-testid="user-panel-deafen"
        onClick={() => (media.serverDeafened ? undefined : void toggleDeafen())}
      >
        {deafened ? <HeadphoneOff size={18} aria-hidden="true" /> : <Headphones size={18} aria-hidden="true" />}
      </button>
      {inCall ? (
        <button type="button" className="user-panel__chevron" aria-label={t`Speaker volume`} title={t`Speaker volume`} onClick={() => setOpen(open === 'speaker' ? null : 'speaker')}>
          <ChevronUp size={12} aria-hidden="true" />
        </button>
      ) : null}
      {open === 'speaker' ? slider('speaker') : null}
    </div>
  );
}
