// How toasts look, the same for every toaster of the client (the main
// window's and the sign-in page's): spread into react-hot-toast's <Toaster>.
import type { ToasterProps } from 'react-hot-toast';

const surface = 'var(--bg-float, #1f232a)';

export const toastPresentation = {
  position: 'top-right',
  containerStyle: {
    zIndex: 2147483647,
    top: 'calc(var(--titlebar-height, 0px) + 16px)',
  },
  toastOptions: {
    style: {
      background: surface,
      color: 'var(--text-normal, #e4e6eb)',
      border: 'none',
      boxShadow: 'none',
      borderRadius: 12,
      padding: '10px 14px 10px 12px',
      fontSize: 'var(--font-size-sub, 13px)',
      lineHeight: 'var(--line-height-sub, 18px)',
      fontWeight: 500,
      maxWidth: 380,
      wordBreak: 'break-word',
      overflowWrap: 'anywhere',
    },
    success: { iconTheme: { primary: 'var(--online, #3cc47f)', secondary: surface } },
    error: { iconTheme: { primary: 'var(--danger, #e2666a)', secondary: surface } },
    loading: { iconTheme: { primary: 'var(--amber, #d63f45)', secondary: surface } },
  },
} satisfies Omit<ToasterProps, 'children'>;
