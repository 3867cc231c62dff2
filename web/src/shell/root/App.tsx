// The application root: the start-up sequence (session restore, cache
// housekeeping, theme) under the boot splash, the choice between the
// signed-out pages, the blocked-account page and the signed-in application,
// the window-wide pieces every page shares, and the signed-in lifecycle.
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useLocation, useNavigate } from 'react-router';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { BirthYearPrompt } from '../../auth/BirthYearPrompt.tsx';
import { authState, initialize, useProactiveRefresh } from '../../core/auth/index.ts';
import { hideBootSplash, showBootSplash } from '../../core/bootSplash.ts';
import { logger } from '../../core/logger.ts';
import { ConnectionBanner } from '../connection/ConnectionBanner.tsx';
import { ReconnectScreen } from '../connection/ReconnectScreen.tsx';
import { useDeepLinks } from '../deepLink/useDeepLinks.ts';
import { useKeybinds } from '../keybinds/keybindHandlers.ts';
import { ExternalLinkDialog } from '../linkGuard/ExternalLinkDialog.tsx';
import { Layout } from '../layout/Layout.tsx';
import { setNavigationFunction } from '../navigation.ts';
import { clearAllData } from '../../core/servers/index.ts';
import { clearAllMessages } from '../../core/messages/index.ts';
import { initializeCacheManagement } from '../../core/util/index.ts';
import { loadActiveTheme } from '../../settings/restore.ts';
import { useSocket } from '../../core/realtime/index.ts';
import { ContextMenuHost } from '../overlays/contextMenu.tsx';
import { ModalHost } from '../overlays/modalStack.tsx';
import { initializeCriticalPreloading } from '../routes/preload.ts';
import { BlockedPage, SignedInRoutes, SignedOutRoutes } from '../routes/RouteTables.tsx';
import { TitleBar } from '../titlebar/TitleBar.tsx';
import { buttonPrimary, DialogHost, ToastHost, TooltipHost } from '../ui/index.ts';
import { blockOf, fetchAuthStatus, type BlockReason } from './authStatus.ts';
import { DocumentTitle, InboxCountRefresher } from './documentTitle.tsx';
import { routeForNotificationClick } from './notificationRoutes.ts';
import { clearAtPageLoad, clearSessionStorage, SESSION_KEYS_KEPT_AT_USER_CHANGE } from './pageLoadClearing.ts';
import { applyAuthStatus, useSignedInLifecycle } from './signedInLifecycle.ts';
import { PushPromptDialog } from '../../notifications/PushPromptDialog.tsx';
import { useViewport } from './viewport.ts';
import { GlobalCallSounds, IncomingCallNotification } from '../../calls/index.ts';
// The zoom starts as the shell's modules load, before the root mounts.
import '../zoom/appZoom.ts';
import './app.css';

const log = logger('App');

/** The client renders whatever the session state is after this long, restore finished or not. */
export const START_TIMEOUT_MS = 5000;

const QuickSwitcher = lazy(() => import('../quickSwitcher/QuickSwitcher.tsx'));
const FeatureTour = lazy(() => import('../tour/FeatureTour.tsx'));

const MOBILE_AGENT = /Android|webOS|iPhone|iPad|iPod|BlackBerry|IEMobile|Opera Mini/i;

function detectMobile(): boolean {
  return window.innerWidth < 768 || MOBILE_AGENT.test(navigator.userAgent);
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

interface Block {
  reason: BlockReason;
  underage: boolean;
}

export function App() {
  const { isAuthenticated, isLoading, user } = useSnapshot(authState);
  const userId = user?.id ?? null;
  const navigate = useNavigate();
  const location = useLocation();
  const queryClient = useQueryClient();
  const { t } = useLingui();
  const [startTimedOut, setStartTimedOut] = useState(false);
  const [startError, setStartError] = useState<string | null>(null);
  const [block, setBlock] = useState<Block | null>(null);
  const [isOnline, setIsOnline] = useState(() => navigator.onLine);
  const [isMobile] = useState(detectMobile);
  const started = useRef(false);

  // Clearing at page load, then the start-up sequence; once, at the first mount.
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    clearAtPageLoad();
    void (async () => {
      try {
        const housekeeping = initializeCacheManagement();
        if (housekeeping.isNewSession) clearAllMessages();
        loadActiveTheme();
        await initialize();
      } catch (error) {
        setStartError(errorMessage(error));
        return;
      }
      if (!authState.isAuthenticated) return;
      try {
        applyAuthStatus(await fetchAuthStatus(), true);
      } catch (error) {
        const blocked = blockOf(error);
        if (blocked) setBlock(blocked);
      }
    })();
  }, []);

  useEffect(() => {
    const timer = setTimeout(() => setStartTimedOut(true), START_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, []);

  const splashUp = isLoading && !startTimedOut && !startError;
  const startLabel = t`Turning the lights on`;
  useEffect(() => {
    if (splashUp) showBootSplash(startLabel);
    else hideBootSplash();
  }, [splashUp, startLabel]);

  // A different user (or none, after sign-out) starts from clean session state.
  const lastUserId = useRef<string | null>(null);
  useEffect(() => {
    if (lastUserId.current !== null && lastUserId.current !== userId) {
      clearSessionStorage(SESSION_KEYS_KEPT_AT_USER_CHANGE);
      clearAllData();
    }
    lastUserId.current = userId;
  }, [isAuthenticated, userId]);

  // Route changes from outside the tree go through the router.
  const navigateRef = useRef(navigate);
  useEffect(() => {
    navigateRef.current = navigate;
  });
  const go = useCallback((path: string) => navigateRef.current(path), []);
  useEffect(() => {
    setNavigationFunction(go);
    return () => setNavigationFunction(null);
  }, [go]);

  useDeepLinks(go);
  useProactiveRefresh();
  useSocket();
  useViewport();

  useEffect(() => {
    const onClick = (event: Event) => {
      const route = routeForNotificationClick((event as CustomEvent).detail);
      if (route) go(route);
    };
    window.addEventListener('notificationClicked', onClick);
    return () => window.removeEventListener('notificationClicked', onClick);
  }, [go]);

  useEffect(() => {
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('/sw.js').catch(() => {});
    initializeCriticalPreloading().catch((error: unknown) => log.warn('Preloading failed:', error));
  }, []);

  const signedIn = isAuthenticated && !!userId;
  useSignedInLifecycle({
    signedIn,
    userId,
    blocked: block !== null,
    queryClient,
    pathname: location.pathname,
    setIsOnline,
    setBlock,
    navigate: go,
  });
  useKeybinds(signedIn && !block, go);

  if (startError) {
    return (
      <div className="start-error" role="alert">
        <div className="start-error__card">
          <h2>
            <Trans>Velmor could not start</Trans>
          </h2>
          <p className="start-error__message">{startError}</p>
          <button type="button" className={buttonPrimary} onClick={() => window.location.reload()}>
            <Trans>Retry</Trans>
          </button>
        </div>
      </div>
    );
  }
  if (splashUp) return null;

  let main;
  if (block) main = <BlockedPage reason={block.reason} underage={block.underage} />;
  else if (signedIn) main = <SignedInRoutes Layout={Layout} />;
  else main = <SignedOutRoutes />;

  return (
    <div className={isMobile ? 'app-frame app-frame--mobile' : 'app-frame'} data-testid="app-frame">
      <TitleBar />
      <ToastHost />
      {signedIn && <ConnectionBanner isOnline={isOnline} />}
      {signedIn && <ReconnectScreen isOnline={isOnline} />}
      <DocumentTitle />
      <InboxCountRefresher />
      {/* The update overlay mounts here with its feature. */}
      <BirthYearPrompt />
      {signedIn && !block && (
        <Suspense fallback={null}>
          <FeatureTour />
        </Suspense>
      )}
      <div className="app-main">{main}</div>
      {signedIn && <IncomingCallNotification />}
      {signedIn && <GlobalCallSounds />}
      {signedIn && (
        <Suspense fallback={null}>
          <QuickSwitcher />
        </Suspense>
      )}
      {signedIn && <ModalHost />}
      <DialogHost />
      {signedIn && <PushPromptDialog />}
      {/* The game-integration dialogs mount here (signed in) with their feature. */}
      <ContextMenuHost />
      <TooltipHost />
      <ExternalLinkDialog />
    </div>
  );
}
