// Copies a text and confirms it with a toast; falls back to the document's
// copy command where the asynchronous clipboard is missing or refuses.
import { t } from '@lingui/core/macro';
import { showErrorToast, showSuccessToast } from '../ui/toast.tsx';

function fallbackCopy(text: string): boolean {
  const area = document.createElement('textarea');
  try {
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.left = '-999999px';
    area.style.top = '-999999px';
    document.body.appendChild(area);
    area.focus();
    area.select();
    return document.execCommand('copy');
  } catch (error) {
    console.error('[copyId]', 'Fallback copy failed:', error);
    return false;
  } finally {
    area.remove();
  }
}

export async function copyToClipboard(text: string | null | undefined, message: string, failureMessage?: string): Promise<void> {
  if (!text) return;
  try {
    if (typeof navigator !== 'undefined' && navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      showSuccessToast(message);
      return;
    }
  } catch {
    // Refused or unavailable: try the older way.
  }
  if (fallbackCopy(text)) showSuccessToast(message);
  else showErrorToast(failureMessage ?? t`Couldn't copy to the clipboard`);
}
