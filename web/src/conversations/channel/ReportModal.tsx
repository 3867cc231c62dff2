// Reporting a message or a member to the server's moderators: a reason, an
// optional account of what happened, and the report sent to the server's queue.
import { useId, useState, type FormEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { thrownErrorText } from '../../core/messages/index.ts';
import { logger } from '../../core/logger.ts';
import { reportToServer, SERVER_REPORT_DESCRIPTION_MAX_LENGTH, type ServerReport, type ServerReportReason } from '../../core/members/index.ts';
import './dialogs.css';
import { buttonPrimary, buttonSecondary, cx, fieldError, fieldHint, fieldLabel, Modal, showSuccessToast, StatusBanner, textArea } from '../../shell/ui/index.ts';

const log = logger('ReportModal');

export type ReportTarget =
  | { id?: string; messageId?: string; channelId?: string | null }
  | { userId?: string; id?: string; name?: string | null; username?: string | null };

export interface ReportModalProps {
  isOpen: boolean;
  onClose: () => void;
  type: 'message' | 'user';
  serverId: string;
  targetData: ReportTarget;
}

export interface ReportFormErrors {
  reason?: string;
  description?: string;
}

/** The form's faults before anything is sent; texts come from the caller so they follow the language. */
export function validateReport(
  form: { reason: ServerReportReason | ''; description: string },
  texts: { noReason: string; tooLong: string },
): ReportFormErrors {
  const errors: ReportFormErrors = {};
  if (!form.reason) errors.reason = texts.noReason;
  if (form.description.length > SERVER_REPORT_DESCRIPTION_MAX_LENGTH) errors.description = texts.tooLong;
  return errors;
}

/** The request a valid form makes, or null when the target lacks what it needs. */
export function reportRequest(type: 'message' | 'user', target: ReportTarget, reason: ServerReportReason, description: string): ServerReport | null {
  const text = description.trim();
  if (type === 'user') {
    const user = target as { userId?: string; id?: string };
    const targetUserId = user.userId || user.id;
    return targetUserId ? { type, reason, description: text, targetUserId } : null;
  }
  const message = target as { id?: string; messageId?: string; channelId?: string | null };
  const messageId = message.messageId || message.id;
  return messageId && message.channelId ? { type, reason, description: text, messageId, channelId: message.channelId } : null;
}

export function ReportModal({ isOpen, onClose, type, serverId, targetData }: ReportModalProps) {
  const { t } = useLingui();
  const formId = useId();
  const [reason, setReason] = useState<ServerReportReason | ''>('');
  const [description, setDescription] = useState('');
  const [errors, setErrors] = useState<ReportFormErrors>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);

  const reasons: [ServerReportReason, string][] = [
    ['spam', t`Spam`],
    ['harassment', t`Harassment`],
    ['inappropriate', t`Inappropriate content`],
    ['other', t`Something else`],
  ];
  const user = targetData as { name?: string | null; username?: string | null };

  const reset = () => {
    setReason('');
    setDescription('');
    setErrors({});
    setFailure(null);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (submitting) return;
    const found = validateReport({ reason, description }, { noReason: t`Please select a reason`, tooLong: t`Description must be 1000 characters or less` });
    setErrors(found);
    if (found.reason || found.description || !reason) return;
    const request = reportRequest(type, targetData, reason, description);
    if (!request) {
      setFailure(t`Failed to submit report. Please try again.`);
      return;
    }
    setFailure(null);
    setSubmitting(true);
    try {
      await reportToServer(serverId, request);
      showSuccessToast(t`Report submitted. Thank you for helping keep the community safe.`);
      reset();
      onClose();
    } catch (error) {
      log.error('[ReportModal] Submit error:', error);
      setFailure(thrownErrorText(error) || t`Failed to submit report. Please try again.`);
    } finally {
      setSubmitting(false);
    }
  };

  const validation = errors.description;
  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      size="md"
      dismissable={!submitting}
      title={type === 'user' ? <Trans>Report user</Trans> : <Trans>Report message</Trans>}
      subtitle={type === 'user' ? user.name || user.username || undefined : undefined}
      footer={
        <>
          <button type="button" className={buttonSecondary} onClick={onClose} disabled={submitting}>
            <Trans>Cancel</Trans>
          </button>
          <button type="submit" form="report-form" className={buttonPrimary} disabled={submitting}>
            {submitting ? <Trans>Submitting…</Trans> : <Trans>Submit report</Trans>}
          </button>
        </>
      }
    >
      <form id="report-form" className="mg-form" noValidate onSubmit={(event) => void submit(event)}>
        {failure ? <StatusBanner variant="error">{failure}</StatusBanner> : null}
        <p className={fieldHint}>
          <Trans>Reports go to the moderators of this server. They are not shared with the person you are reporting.</Trans>
        </p>
        <fieldset className="report-reasons" aria-invalid={errors.reason ? true : undefined}>
          <legend className={fieldLabel}>
            <Trans>Reason</Trans>
          </legend>
          {reasons.map(([value, label]) => (
            <label key={value} className="report-reason">
              <input
                type="radio"
                name="report-reason"
                value={value}
                checked={reason === value}
                onChange={() => {
                  setReason(value);
                  setErrors((old) => ({ ...old, reason: undefined }));
                }}
              />
              {label}
            </label>
          ))}
          {errors.reason ? (
            <span className={fieldError} role="alert">
              {errors.reason}
            </span>
          ) : null}
        </fieldset>
        <div className={fieldLabel}>
          <label htmlFor={`${formId}-description`}>
            <Trans>What happened</Trans>
          </label>
          <textarea
            id={`${formId}-description`}
            className={cx(textArea)}
            rows={3}
            value={description}
            placeholder={t`Anything that helps us understand — links, times, context.`}
            aria-invalid={validation ? true : undefined}
            onChange={(event) => setDescription(event.target.value)}
          />
          <span className={fieldHint}>
            {description.length}/{SERVER_REPORT_DESCRIPTION_MAX_LENGTH}
          </span>
          {validation ? (
            <span className={fieldError} role="alert">
              {validation}
            </span>
          ) : (
            <span className={fieldHint}>
              <Trans>Optional, but it helps.</Trans>
            </span>
          )}
        </div>
        <p className={fieldHint}>
          <Trans>False reports can result in action against your own account.</Trans>
        </p>
      </form>
    </Modal>
  );
}
