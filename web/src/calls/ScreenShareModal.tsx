// The screen-share dialog: three presets that start at once, or a custom resolution, frame rate,
// audio and optimisation.
import { useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { logger } from '../core/logger.ts';
import { Modal, Toggle } from '../shell/ui/index.ts';
import { settingsState } from '../voice/index.ts';
import { SCREEN_FRAME_RATES, SCREEN_RESOLUTIONS, SCREEN_SHARE_PRESETS, storeChoice, storedChoice, type PresetName, type ScreenSharePreset } from './screenShare.ts';

const log = logger('ScreenShare:Dialog');

export function ScreenShareModal({ isOpen, onClose, onStart }: { isOpen: boolean; onClose: () => void; onStart: () => Promise<void> }) {
  const { t } = useLingui();
  return (
    <Modal isOpen={isOpen} onClose={onClose} title={t`Share your screen`} size="sm">
      {isOpen ? <ScreenShareChoices onClose={onClose} onStart={onStart} /> : null}
    </Modal>
  );
}

/** The dialog's body; mounted at each opening, so it starts from the stored choice. */
function ScreenShareChoices({ onClose, onStart }: { onClose: () => void; onStart: () => Promise<void> }) {
  const { t } = useLingui();
  const [choice, setChoice] = useState<ScreenSharePreset>(() => storedChoice(settingsState.videoSettings));

  const start = async (next: ScreenSharePreset, preset: PresetName | 'custom') => {
    storeChoice(next, preset);
    onClose();
    try {
      await onStart();
    } catch (error) {
      log.error('[ScreenShare:Dialog] Failed to start screen share:', error);
    }
  };
  const names: Record<PresetName, string> = { document: t`Documents`, presentation: t`Presentation`, gaming: t`Gaming` };
  const summary = (preset: ScreenSharePreset) =>
    `${preset.resolution} · ${preset.frameRate}fps${preset.includeAudio ? ` · ${t`with audio`}` : ''}`;

  return (
    <div className="call-share" data-testid="screen-share-modal">
        <h3 className="call-share__heading">
          <Trans>Presets</Trans>
        </h3>
        <div className="call-share__presets">
          {(Object.keys(SCREEN_SHARE_PRESETS) as PresetName[]).map((name) => (
            <button key={name} type="button" className="call-share__preset" data-preset={name} onClick={() => void start(SCREEN_SHARE_PRESETS[name], name)}>
              <strong>{names[name]}</strong>
              <span>{summary(SCREEN_SHARE_PRESETS[name])}</span>
            </button>
          ))}
        </div>
        <h3 className="call-share__heading">
          <Trans>Custom</Trans>
        </h3>
        <div className="call-share__row">
          {SCREEN_RESOLUTIONS.map((resolution) => (
            <button key={resolution} type="button" aria-pressed={choice.resolution === resolution} className="call-share__chip" onClick={() => setChoice({ ...choice, resolution })}>
              {resolution}
            </button>
          ))}
        </div>
        <div className="call-share__row">
          {SCREEN_FRAME_RATES.map((frameRate) => (
            <button key={frameRate} type="button" aria-pressed={choice.frameRate === frameRate} className="call-share__chip" onClick={() => setChoice({ ...choice, frameRate })}>
              {t`${frameRate} fps`}
            </button>
          ))}
        </div>
        <label className="call-share__switch">
          <Toggle checked={choice.includeAudio} onChange={(includeAudio: boolean) => setChoice({ ...choice, includeAudio })} />
          <Trans>Share audio</Trans>
        </label>
        <label className="call-share__switch">
          <Toggle checked={choice.optimizeForVideo} onChange={(optimizeForVideo: boolean) => setChoice({ ...choice, optimizeForVideo })} />
          <Trans>Optimise for video</Trans>
        </label>
        <div className="call-share__actions">
          <button type="button" className="call-share__cancel" onClick={onClose}>
            <Trans>Cancel</Trans>
          </button>
          <button type="button" className="call-share__start" onClick={() => void start(choice, 'custom')}>
            <Trans>Start sharing</Trans>
          </button>
        </div>
      </div>
  );
}
