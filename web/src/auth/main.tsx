// Entry of the web build's separate sign-in page (auth.html). The main page
// sends the sign-in addresses here as "/auth.html?__p=<address>"; the page
// shows that address (history replacement, no reload) and renders it.
import '../shell/styles/signIn.ts';
import './page.css';
import { BrowserRouter } from 'react-router';
import { mountPage } from '../shell/mountPage.tsx';
import { checkBackendReachability } from '../core/backend/index.ts';
import { ErrorBoundary } from '../core/ErrorBoundary.tsx';
import { logger } from '../core/logger.ts';
import { handoverPath } from './returnPath.ts';
import { SignInApp } from './SignInApp.tsx';
import { setClientBoot } from '../core/auth/index.ts';

const log = logger('Auth');

/** The addresses this page itself is served at. */
const OWN_PATHS = new Set(['/auth.html', '/auth', '/auth/']);

// Signing in here starts no realtime connection and no call machinery.
setClientBoot(false);

// Test builds only; release builds compile this away.
if (__VELMOR_TEST_BUILD__) void import('../core/testHooks.ts');

if (OWN_PATHS.has(window.location.pathname)) {
  window.history.replaceState(null, '', handoverPath(window.location.search));
}

try {
  void checkBackendReachability().catch((error: unknown) => log.warn('Backend reachability probe failed:', error));
} catch (error) {
  log.warn('Backend reachability probe failed to start:', error);
}

mountPage(
  <ErrorBoundary name="Auth">
    <BrowserRouter>
      <SignInApp />
    </BrowserRouter>
  </ErrorBoundary>,
);
