// The dialog shown when the microphone is refused: why, two steps to allow it where the user runs
// the client, the system's privacy settings where the desktop shell can open them, and a retry.
// It also closes by itself when the microphone is granted meanwhile.
import { useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { logger } from '../core/logger.ts';
import { IS_WEB, invoke } from '../shell/desktop.ts';
import { buttonGhost, buttonPrimary, buttonSecondary, cx, Modal, showErrorToast, showSuccessToast } from '../shell/ui/index.ts';
import { toggleMute } from './actions.ts';
import { micDialogTexts, micEnvironment } from './micPermissionTexts.ts';
import { applyMicBlocked, voiceMediaState } from './voiceMediaState.ts';
import './MicPermissionModal.css';

const log = logger('MicPermissionModal');

export const MIC_BLOCKED_EVENT = 'velmor:mic-permission-blocked';
const REOPEN_GAP_MS = 1000;

export function MicPermissionModal() {
  const { i18n, t } = useLingui();
  const [open, setOpen] = useState(false);
  const [checking, setChecking] = useState(false);
  const [stillBlocked, setStillBlocked] = useState(false);
  const openedAt = useRef(0);
  const texts = micDialogTexts(micEnvironment(!IS_WEB, navigator.userAgent));

  useEffect(() => {
    const onBlocked = () => {
      const now = Date.now();
      if (now - openedAt.current < REOPEN_GAP_MS) return;
      openedAt.current = now;
      setStillBlocked(false);
      setOpen(true);
    };
    window.addEventListener(MIC_BLOCKED_EVENT, onBlocked);
    return () => window.removeEventListener(MIC_BLOCKED_EVENT, onBlocked);
  }, []);

  useEffect(() => {
    let status: PermissionStatus | null = null;
    let gone = false;
    const onChange = () => {
      if (status?.state !== 'granted') return;
      applyMicBlocked(false);
      setOpen(false);
      showSuccessToast(t`Microphone access granted`);
    };
    navigator.permissions
      ?.query({ name: 'microphone' as PermissionName })
      .then((found) => {
        if (gone) return;
        status = found;
        found.addEventListener('change', onChange);
      })
      .catch(() => {});
    return () => {
      gone = true;
      status?.removeEventListener('change', onChange);
    };
  }, [t]);

  const openSettings = async () => {
    try {
      const opened = await invoke<boolean>('open_microphone_settings');
      if (opened) return;
    } catch (error) {
      log.warn('open_microphone_settings failed:', error);
    }
    showErrorToast(t`Couldn't open the settings app — follow the steps above instead.`);
  };

  const retry = async () => {
    setChecking(true);
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      stream.getTracks().forEach((track) => track.stop());
      applyMicBlocked(false);
      setOpen(false);
      showSuccessToast(t`Microphone enabled`);
      if (voiceMediaState.selfMute && !voiceMediaState.permissionMuted) await toggleMute();
    } catch (error) {
      log.warn('Mic still blocked after retry:', error);
      setStillBlocked(true);
    } finally {
      setChecking(false);
    }
  };

  return (
    <Modal
      isOpen={open}
      onClose={() => setOpen(false)}
      title={t`Microphone blocked`}
      size="sm"
      footer={
        <div className="mic-blocked__buttons">
          <button type="button" className={buttonGhost} onClick={() => setOpen(false)}>
            <Trans>Stay muted</Trans>
          </button>
          {texts.settingsButton && (
            <button type="button" className={buttonSecondary} onClick={() => void openSettings()}>
              {i18n._(texts.settingsButton)}
            </button>
          )}
          <button type="button" className={cx(buttonPrimary)} autoFocus disabled={checking} onClick={() => void retry()}>
            {checking ? t`Checking…` : t`Try again`}
          </button>
        </div>
      }
    >
      <p className="mic-blocked__text">{i18n._(texts.explanation)}</p>
      <ol className="mic-blocked__steps">
        <li>{i18n._(texts.steps[0])}</li>
        <li>{i18n._(texts.steps[1])}</li>
      </ol>
      {stillBlocked && (
        <p className="mic-blocked__note" role="alert">
          <Trans>Still blocked — finish the steps above, then try again.</Trans>
        </p>
      )}
    </Modal>
  );
}
