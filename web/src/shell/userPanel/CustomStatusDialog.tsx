// The dialog in which the user picks a presence status and writes a short
// custom status, with a preview of how others will see it. It starts from the
// user's own presence each time it opens.
import { useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { apiErrorMessage } from '../../core/backend/index.ts';
import { authState } from '../../core/auth/index.ts';
import { presenceState } from '../../core/presence.ts';
import { buttonGhost, buttonPrimary, buttonSecondary, cx, getDefaultAvatar, Modal, showErrorToast, showSuccessToast, textField } from '../ui/index.ts';
import { isOwnStatus, OWN_STATUSES, saveCustomStatus, type OwnStatus } from './status.ts';
import './userPanel.css';

export const STATUS_TEXT_MAX = 128;
const LOW_REMAINING = 20;

export function StatusDot({ status, className }: { status: OwnStatus; className?: string }) {
  return <span className={cx('status-dot', `status-dot--${status}`, className)} aria-hidden="true" />;
}

export function CustomStatusDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { i18n, t } = useLingui();
  const { user } = useSnapshot(authState);
  const userId = user?.$id || user?.id || '';
  const presence = useSnapshot(presenceState).presenceMap[userId];
  const [statusType, setStatusType] = useState<OwnStatus>('online');
  const [text, setText] = useState('');
  const [emoji, setEmoji] = useState('');
  const [saving, setSaving] = useState(false);
  const [avatarFailed, setAvatarFailed] = useState(false);

  // Each opening starts from the presence as it is now.
  const [wasOpen, setWasOpen] = useState(false);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setStatusType(isOwnStatus(presence?.statusType) ? presence.statusType : 'online');
      setText(presence?.statusText ?? '');
      setEmoji(presence?.statusEmoji ?? '');
      setAvatarFailed(false);
    }
  }

  const save = async () => {
    if (saving || !userId) return;
    setSaving(true);
    try {
      await saveCustomStatus(userId, { statusType, statusText: text, statusEmoji: emoji });
      showSuccessToast(t`Status updated`);
      onClose();
    } catch (error) {
      showErrorToast(apiErrorMessage(error, t`Failed to update status`));
    } finally {
      setSaving(false);
    }
  };

  const clear = () => {
    setStatusType('online');
    setText('');
    setEmoji('');
  };

  const remaining = STATUS_TEXT_MAX - text.length;
  const label = OWN_STATUSES.find((entry) => entry.key === statusType)!.label;
  const seed = user?.id || user?.name || 'user';
  const avatar = !avatarFailed && user?.avatarUrl ? user.avatarUrl : getDefaultAvatar(seed);
  const cleared = statusType === 'online' && text === '' && emoji === '';

  return (
    <Modal
      isOpen={open}
      onClose={onClose}
      title={t`Set a status`}
      size="md"
      dismissable={!saving}
      footer={
        <div className="custom-status__footer">
          <button type="button" className={buttonGhost} disabled={cleared || saving} onClick={clear}>
            <Trans>Clear</Trans>
          </button>
          <span className="custom-status__grow" />
          <button type="button" className={buttonSecondary} disabled={saving} onClick={onClose}>
            <Trans>Cancel</Trans>
          </button>
          <button type="button" className={buttonPrimary} onClick={() => void save()}>
            {saving ? <Trans>Saving…</Trans> : <Trans>Save</Trans>}
          </button>
        </div>
      }
    >
      <div className="custom-status">
        <div className="custom-status__heading">
          <Trans>Status</Trans>
        </div>
        <div className="custom-status__options" role="radiogroup" aria-label={t`Status`}>
          {OWN_STATUSES.map((entry) => (
            <button
              key={entry.key}
              type="button"
              role="radio"
              aria-checked={statusType === entry.key}
              className={cx('custom-status__option', statusType === entry.key && 'custom-status__option--on')}
              onClick={() => setStatusType(entry.key)}
            >
              <StatusDot status={entry.key} />
              {i18n._(entry.label)}
            </button>
          ))}
        </div>
        <label className="custom-status__heading" htmlFor="custom-status-text">
          <Trans>Custom Status</Trans>
        </label>
        <div className="custom-status__field">
          <input
            id="custom-status-text"
            className={textField}
            data-autofocus=""
            value={text}
            maxLength={STATUS_TEXT_MAX}
            placeholder={t`What's on your mind?`}
            onChange={(event) => setText(event.target.value.slice(0, STATUS_TEXT_MAX))}
          />
          <span className={cx('custom-status__count', remaining < LOW_REMAINING && 'custom-status__count--low')} data-testid="status-remaining">
            {remaining}
          </span>
        </div>
        <div className="custom-status__preview" data-testid="status-preview">
          <span className="custom-status__avatar">
            <img src={avatar} alt="" onError={() => setAvatarFailed(true)} />
            <StatusDot status={statusType} className="custom-status__avatar-dot" />
          </span>
          <span className="custom-status__who">
            <span className="custom-status__name">{user?.name || t`You`}</span>
            {text ? (
              <span className="custom-status__line">
                {emoji && `${emoji} `}
                {text}
              </span>
            ) : (
              <span className="custom-status__line custom-status__line--faint">{i18n._(label)}</span>
            )}
          </span>
        </div>
      </div>
    </Modal>
  );
}
