// Reports a user to the platform's safety team: a category and what happened.
import { useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { apiErrorMessage } from '../core/backend/index.ts';
import { PLATFORM_REPORT_CATEGORIES, REPORT_DESCRIPTION_MAX_LENGTH, reportUser, type PlatformReportCategory } from '../core/members/index.ts';
import { buttonPrimary, buttonSecondary, Modal, showErrorToast, showSuccessToast } from '../shell/ui/index.ts';

export interface ReportUserModalProps {
  targetUserId: string;
  targetUsername?: string | null;
  onClose: () => void;
}

function categoryLabel(category: PlatformReportCategory): string {
  switch (category) {
    case 'harassment':
      return t`Harassment`;
    case 'spam':
      return t`Spam`;
    case 'inappropriate_profile':
      return t`Inappropriate profile`;
    case 'underage':
      return t`Underage user`;
    case 'impersonation':
      return t`Impersonation`;
    case 'threats':
      return t`Threats or violence`;
    case 'nsfw_abuse':
      return t`NSFW abuse`;
    default:
      return t`Something else`;
  }
}

export function ReportUserModal({ targetUserId, targetUsername, onClose }: ReportUserModalProps) {
  const { t: tr } = useLingui();
  const [category, setCategory] = useState<PlatformReportCategory | null>(null);
  const [description, setDescription] = useState('');
  const [submitting, setSubmitting] = useState(false);

  const submit = async () => {
    if (!category) return;
    setSubmitting(true);
    try {
      const answer = await reportUser(targetUserId, category, description.trim());
      if (answer.success) {
        showSuccessToast(t`Report submitted. Our team will take a look.`);
        onClose();
        return;
      }
      showErrorToast(answer.message || t`Failed to submit report`);
    } catch (error) {
      showErrorToast(apiErrorMessage(error, t`Failed to submit report`));
    }
    setSubmitting(false);
  };

  return (
    <Modal
      isOpen
      onClose={onClose}
      title={<Trans>Report user</Trans>}
      subtitle={targetUsername ?? undefined}
      size="lg"
      dismissable={!submitting}
      footer={
        <>
          <button type="button" className={buttonSecondary} onClick={onClose} disabled={submitting}>
            <Trans>Cancel</Trans>
          </button>
          <button type="button" className={buttonPrimary} onClick={() => void submit()} disabled={submitting || !category}>
            {submitting ? <Trans>Submitting…</Trans> : <Trans>Submit report</Trans>}
          </button>
        </>
      }
    >
      <fieldset className="pc-dialog__choices" role="radiogroup">
        <legend>
          <Trans>Reason</Trans>
        </legend>
        {PLATFORM_REPORT_CATEGORIES.map((value) => (
          <label key={value} className="pc-dialog__choice">
            <input type="radio" name="report-category" value={value} checked={category === value} onChange={() => setCategory(value)} />
            {categoryLabel(value)}
          </label>
        ))}
      </fieldset>
      <label className="pc-dialog__field">
        <span>
          <Trans>What happened</Trans>
        </span>
        <textarea
          rows={3}
          maxLength={REPORT_DESCRIPTION_MAX_LENGTH}
          placeholder={tr`Anything that helps us understand — links, times, context.`}
          value={description}
          onChange={(event) => setDescription(event.target.value)}
        />
        <span className="pc-dialog__hint">
          <Trans>Optional, but it helps.</Trans>
        </span>
      </label>
      <p className="pc-dialog__text">
        <Trans>Reports go to the Velmor safety team. They are not shared with the person you are reporting.</Trans>
      </p>
    </Modal>
  );
}
