// The soft push prompt's dialog, mounted by the application root while the
// user is signed in; it shows while `pushPromptState.visible`.
import { useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { Modal, buttonPrimary, buttonSecondary, showErrorToast } from '../shell/ui/index.ts';
import { dismissPushPrompt, pushPromptState, settlePushPrompt } from './pushPrompt.ts';
import { enablePushNotifications } from './webPush.ts';
import './pushPrompt.css';

const strong = 'push-prompt__strong';

export function PushPromptDialog() {
  const { visible } = useSnapshot(pushPromptState);
  const [busy, setBusy] = useState(false);
  const { t } = useLingui();

  const turnOn = async () => {
    setBusy(true);
    pushPromptState.visible = false;
    try {
      const permission = await enablePushNotifications();
      if (permission !== 'default') settlePushPrompt();
      if (permission === 'denied') showErrorToast(t`Notifications are blocked for Velmor in your browser settings.`);
    } catch {
      showErrorToast(t`Couldn't turn on notifications. You can try again in Settings.`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      isOpen={visible}
      onClose={() => dismissPushPrompt()}
      size="sm"
      dismissable={!busy}
      title={t`Get notified when someone replies?`}
      footer={
        <>
          <button type="button" className={buttonSecondary} disabled={busy} onClick={() => dismissPushPrompt()}>
            <Trans>Not now</Trans>
          </button>
          <button type="button" className={buttonPrimary} disabled={busy} onClick={() => void turnOn()}>
            {busy ? <Trans>Just a sec…</Trans> : <Trans>Turn them on</Trans>}
          </button>
        </>
      }
    >
      <p className="push-prompt__body">
        <Trans>
          We'll let you know when someone <span className={strong}>mentions you</span>,{' '}
          <span className={strong}>replies to you</span>, or sends you a <span className={strong}>direct message</span> —
          and nothing else. No digests, no "come back and see what's new".
        </Trans>
      </p>
      <p className="push-prompt__hint">
        <Trans>You can change this any time in Settings.</Trans>
      </p>
      <button type="button" className="push-prompt__never" disabled={busy} onClick={() => dismissPushPrompt(true)}>
        <Trans>Don't ask again</Trans>
      </button>
    </Modal>
  );
}
