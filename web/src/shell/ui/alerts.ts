// The helpers every view uses to report an outcome or ask a question, in
// place of the browser's blocking alert/confirm/prompt. None throws or rejects.
import type { ReactNode } from 'react';
import { t } from '@lingui/core/macro';
import { confirmDialog } from './dialogRequests.ts';
import { showToast } from './toast.tsx';

export { showErrorToast, showInfoToast, showLoadingToast, showSuccessToast, showToast, showWarningToast } from './toast.tsx';

export interface AlertResult {
  isConfirmed: boolean;
  isDismissed: boolean;
  value: boolean;
}

export interface AlertOptions {
  title?: string;
  text?: string;
  icon?: 'success' | 'error' | 'warning' | 'info' | 'question' | string;
  showCancelButton?: boolean;
  confirmButtonText?: string;
  cancelButtonText?: string;
}

function result(confirmed: boolean): AlertResult {
  return { isConfirmed: confirmed, isDismissed: !confirmed, value: confirmed };
}

/** A toast (answered confirmed at once), or with `showCancelButton` a confirmation. */
export async function showAlert({
  title = '',
  text = '',
  icon = 'info',
  showCancelButton = false,
  confirmButtonText,
  cancelButtonText,
}: AlertOptions): Promise<AlertResult> {
  if (showCancelButton) {
    const confirmed = await confirmDialog({
      title,
      body: text,
      confirmLabel: confirmButtonText || t`Confirm`,
      cancelLabel: cancelButtonText,
      destructive: icon === 'error' || icon === 'warning',
    });
    return result(confirmed);
  }
  const message = text ? `${title} — ${text}` : title;
  showToast(message, icon === 'error' ? 'error' : icon === 'success' ? 'success' : 'plain');
  return result(true);
}

export function showSuccess(title: string = t`Success!`, text = ''): Promise<AlertResult> {
  return showAlert({ title, text, icon: 'success' });
}

export function showError(title: string = t`Error!`, text: string = t`Something went wrong.`): Promise<AlertResult> {
  return showAlert({ title, text, icon: 'error' });
}

/** A confirmation, destructive unless told otherwise. */
export async function showConfirm(
  title: ReactNode,
  body?: ReactNode,
  confirmLabel?: string,
  destructive = true,
): Promise<AlertResult> {
  const confirmed = await confirmDialog({ title, body, confirmLabel: confirmLabel || t`Confirm`, destructive });
  return result(confirmed);
}
