// Toast messages: the page's one container and the helpers every view calls.
// The toast library's own calls (toast.success, toast.loading, …) land in the
// same container.
import type { CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import toast, { Toaster, type DefaultToastOptions } from 'react-hot-toast';
import { LAYERS } from '../styles/tokens.ts';

export const toastContainerStyle: CSSProperties = {
  zIndex: LAYERS.toasts,
  top: 'calc(var(--titlebar-height, 0px) + 16px)',
};

export const toastOptions: DefaultToastOptions = {
  style: {
    background: 'var(--bg-float)',
    color: 'var(--text-normal)',
    border: 'none',
    borderRadius: 12,
    boxShadow: 'none',
    padding: '10px 14px 10px 12px',
    fontSize: 'var(--t-sub)',
    lineHeight: 'var(--t-sub-lh)',
    fontWeight: 500,
    maxWidth: 380,
    overflowWrap: 'anywhere',
  },
  success: { iconTheme: { primary: 'var(--online)', secondary: 'var(--bg-float)' } },
  error: { iconTheme: { primary: 'var(--danger)', secondary: 'var(--bg-float)' } },
  loading: { iconTheme: { primary: 'var(--accent-mark)', secondary: 'var(--bg-float)' } },
};

/** The page's toast container, top right, above every other layer. */
export function ToastHost() {
  return createPortal(
    <Toaster position="top-right" containerStyle={toastContainerStyle} toastOptions={toastOptions} />,
    document.body,
  );
}

/** "success" and "error" get their icon; any other type is a plain toast. */
export function showToast(message: string, type: string = 'success'): void {
  if (type === 'success') toast.success(message);
  else if (type === 'error') toast.error(message);
  else toast(message);
}

export const showSuccessToast = (message: string) => showToast(message, 'success');
export const showErrorToast = (message: string) => showToast(message, 'error');
export const showWarningToast = (message: string) => showToast(message, 'warning');
export const showInfoToast = (message: string) => showToast(message, 'info');

/** A loading toast that stays until the returned function dismisses it. */
export function showLoadingToast(message: string): () => void {
  const id = toast.loading(message);
  return () => toast.dismiss(id);
}
