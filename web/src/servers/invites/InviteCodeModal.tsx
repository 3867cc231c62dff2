// The dialog that shows a server's invite link and shares it: the system
// share sheet on narrow layouts where one exists, else copying.
import { useEffect, useMemo, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { buildSettings } from '../../core/buildSettings.ts';
import { logger } from '../../core/logger.ts';
import { useMediaQuery } from '../../shell/layout/useMediaQuery.ts';
import { buttonPrimary, buttonSecondary, fieldHint, fieldLabel, Modal, showErrorToast, textField } from '../../shell/ui/index.ts';
import { copyHold, copyText } from './copyHold.ts';

const log = logger('InviteCodeModal');

export interface InviteCodeModalProps {
  isOpen: boolean;
  onClose: () => void;
  inviteCode: string;
}

export function InviteCodeModal({ isOpen, onClose, inviteCode }: InviteCodeModalProps) {
  const { t } = useLingui();
  const narrow = useMediaQuery('(max-width: 768px)');
  const [copied, setCopied] = useState(false);
  const hold = useMemo(() => copyHold(setCopied), []);
  useEffect(() => () => hold.dispose(), [hold]);
  const link = `${buildSettings.appUrl}/invite/${inviteCode}`;
  const canShare = narrow && typeof navigator.share === 'function';

  const copy = async () => {
    if (await copyText(link)) hold.copied();
    else showErrorToast(t`Could not copy the link`);
  };

  const share = async () => {
    try {
      await navigator.share({ title: t`Join my Velmor server`, text: t`Click this link to join my server on Velmor`, url: link });
    } catch (error) {
      log.error('Error sharing:', error);
    }
  };

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      title={t`Invite People`}
      size="md"
      footer={
        <>
          <button type="button" className={buttonSecondary} onClick={onClose}>
            <Trans>Done</Trans>
          </button>
          {canShare ? (
            <button type="button" className={buttonPrimary} onClick={() => void share()}>
              <Trans>Share link</Trans>
            </button>
          ) : (
            <button type="button" className={buttonPrimary} onClick={() => void copy()}>
              {copied ? t`Copied` : t`Copy link`}
            </button>
          )}
        </>
      }
    >
      <p>
        <Trans>Anyone with this link can join your server.</Trans>
      </p>
      <label className={fieldLabel}>
        <Trans>Invite link</Trans>
        <input className={textField} readOnly autoFocus value={link} onFocus={(e) => e.currentTarget.select()} data-testid="invite-modal-link" />
      </label>
      <p className={fieldHint}>
        <Trans>Send it wherever your friends already are.</Trans>
      </p>
    </Modal>
  );
}
