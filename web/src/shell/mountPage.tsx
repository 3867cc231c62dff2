// Mounts a page's view tree into its `root` element with the message catalog
// in place. Every page of the client starts here.
import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';

export interface MountOptions {
  /** Called when rendering fails for good, before the error is reported. */
  onFatalError?: (error: unknown) => void;
}

export function mountPage(view: ReactNode, options: MountOptions = {}): void {
  activateBaseLocale();
  const element = document.getElementById('root');
  if (!element) throw new Error('Root element not found');
  element.replaceChildren();
  const report = (error: unknown) => {
    options.onFatalError?.(error);
    console.error(error);
  };
  createRoot(element, { onUncaughtError: report }).render(
    <StrictMode>
      <I18nProvider i18n={i18n}>{view}</I18nProvider>
    </StrictMode>,
  );
}
