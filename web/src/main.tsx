// Entry of the main window's page (index.html): starts the back-end probe,
// creates the query cache and mounts the client under the boot splash, which
// the application root takes down once the session is restored.
import './shell/styles/index.ts';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nProvider } from '@lingui/react';
import { QueryClientProvider } from '@tanstack/react-query';
import { BrowserRouter } from 'react-router';
import { checkBackendReachability, registerShellOpen } from './core/backend/index.ts';
import { ErrorBoundary } from './core/ErrorBoundary.tsx';
import { logger } from './core/logger.ts';
import { activateBaseLocale, i18n } from './settings/i18n.ts';
import { ThemeProvider } from './settings/theme.ts';
import { IS_WEB, shellOpen } from './shell/desktop.ts';
import { App } from './shell/root/App.tsx';
import { createQueryClient } from './shell/root/queryClient.ts';
import { showStartFailure } from './shell/root/StartFailureCard.tsx';
import './shell/root/app.css';

const log = logger('App');

// Test builds only; release builds compile this away.
if (__VELMOR_TEST_BUILD__) void import('./core/testHooks.ts');

// The page-zoom module starts here first, with its own feature.

if (!IS_WEB) registerShellOpen(shellOpen);

try {
  void checkBackendReachability().catch((error: unknown) => log.error('Backend reachability check failed:', error));
} catch (error) {
  log.warn('Backend reachability check could not start:', error);
}

const queryClient = createQueryClient();

function mount(): void {
  const element = document.getElementById('root');
  try {
    activateBaseLocale();
    if (!element) throw new Error('Root element not found');
    element.replaceChildren();
    // An error that escapes every boundary has unmounted the tree: say so instead of a blank window.
    const onUncaughtError = (error: unknown) => {
      console.error(error);
      showStartFailure(element, error);
    };
    createRoot(element, { onUncaughtError }).render(
      <StrictMode>
        <I18nProvider i18n={i18n}>
          <ErrorBoundary name="Root">
            <QueryClientProvider client={queryClient}>
              {/* A route change renders at once, in one pass with the stores it changes, rather than
                  sliced in the background behind a render of the page being left. */}
              <BrowserRouter useTransitions={false}>
                <ThemeProvider>
                  <App />
                </ThemeProvider>
              </BrowserRouter>
            </QueryClientProvider>
          </ErrorBoundary>
        </I18nProvider>
      </StrictMode>,
    );
  } catch (error) {
    log.error('Failed to initialize React:', error);
    showStartFailure(element, error);
  }
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', mount, { once: true });
else mount();
