// Times a member out for one of six lengths, with an optional reason that
// moderators see in the audit log.
import { useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { apiErrorMessage } from '../core/backend/index.ts';
import { DEFAULT_TIMEOUT_SECONDS, TIMEOUT_LENGTHS, TIMEOUT_REASON_MAX_LENGTH, timeOutMember } from '../core/members/index.ts';
import { buttonPrimary, buttonSecondary, Modal, showErrorToast, showSuccessToast } from '../shell/ui/index.ts';

export interface TimeoutMemberDialogProps {
  serverId: string;
  memberId: string;
  memberName?: string | null;
  onClose: () => void;
  onDone?: (timeoutUntil: string | null) => void;
}

function lengthLabel(seconds: number): string {
  switch (seconds) {
    case 60:
      return t`60 seconds`;
    case 300:
      return t`5 minutes`;
    case 600:
      return t`10 minutes`;
    case 3600:
      return t`1 hour`;
    case 86_400:
      return t`1 day`;
    default:
      return t`1 week`;
  }
}

export function TimeoutMemberDialog({ serverId, memberId, memberName, onClose, onDone }: TimeoutMemberDialogProps) {
  const { t: tr } = useLingui();
  const [seconds, setSeconds] = useState<number>(DEFAULT_TIMEOUT_SECONDS);
  const [reason, setReason] = useState('');
  const [working, setWorking] = useState(false);
  const name = memberName || tr`this member`;

  const submit = async () => {
    setWorking(true);
    try {
      const until = await timeOutMember(serverId, memberId, seconds, reason.trim());
      showSuccessToast(t`${name} is timed out`);
      onDone?.(until);
      onClose();
    } catch (error) {
      showErrorToast(apiErrorMessage(error, t`Couldn't time this member out. Try again.`));
      setWorking(false);
    }
  };

  const count = reason.length;
  return (
    <Modal
      isOpen
      onClose={onClose}
      title={<Trans>Time out member</Trans>}
      subtitle={name}
      size="lg"
      dismissable={!working}
      footer={
        <>
          <button type="button" className={buttonSecondary} onClick={onClose} disabled={working}>
            <Trans>Cancel</Trans>
          </button>
          <button type="button" className={buttonPrimary} onClick={() => void submit()} disabled={working} data-testid="timeout-submit">
            {working ? <Trans>Timing out…</Trans> : <Trans>Time out</Trans>}
          </button>
        </>
      }
    >
      <p className="pc-dialog__text">
        <Trans>Until it ends they can read the server, but can't chat, react, post or join voice. Anyone with Timeout Members can lift it early.</Trans>
      </p>
      <fieldset className="pc-dialog__choices" role="radiogroup">
        <legend>
          <Trans>Length</Trans>
        </legend>
        {TIMEOUT_LENGTHS.map((length) => (
          <label key={length} className="pc-dialog__choice">
            <input type="radio" name="timeout-length" value={length} checked={seconds === length} onChange={() => setSeconds(length)} />
            {lengthLabel(length)}
          </label>
        ))}
      </fieldset>
      <label className="pc-dialog__field">
        <span>
          <Trans>Reason</Trans>
        </span>
        <textarea
          rows={2}
          maxLength={TIMEOUT_REASON_MAX_LENGTH}
          placeholder={tr`What happened. Moderators see this in the audit log.`}
          value={reason}
          onChange={(event) => setReason(event.target.value)}
        />
        <span className="pc-dialog__hint">
          <Trans>Optional.</Trans> {count}/{TIMEOUT_REASON_MAX_LENGTH}
        </span>
      </label>
    </Modal>
  );
}
