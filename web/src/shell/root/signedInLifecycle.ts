// What runs while a user is signed in: the socket kick after the first
// sign-in, call restore, connectivity and visibility handling, the status
// checks, the server-list bootstrap, the services that start at sign-in and
// stop at sign-out, web push, and the full load asked for on a deep path
// without servers. Every background step swallows its failures.
import { useEffect, useRef } from 'react';
import type { QueryClient } from '@tanstack/react-query';
import { subscribe } from 'valtio';
import { apiFetch, API_ENDPOINTS } from '../../core/api/index.ts';
import { authState } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';
import { seedOwnPresence } from '../../core/presence.ts';
import { IS_WEB } from '../desktop.ts';
import { fetchNewerOnReconnect, flushPendingAcks, messageState, viewingChannels } from '../../core/messages/index.ts';
import { fetchSaved } from '../../core/profiles/index.ts';
import { getBlockedUsers } from '../../core/friends/index.ts';
import { initializeWithPersistedData, loadAllUserData, serverStoreState } from '../../core/servers/index.ts';
import { isWebPushSupported, onNotificationClick, subscribeToPush } from '../../notifications/index.ts';
import { startIdleDetection, stopIdleDetection } from '../../core/people/index.ts';
import { restoreActivePack } from '../../settings/restore.ts';
import { restoreCallSession } from '../../voice/index.ts';
import { startActivityDetection, startGameIntegrations, stopActivityDetection } from '../../integrations/index.ts';
import { startChatOverlay, stopChatOverlay } from '../../overlay/host.ts';
import { shellSocket as socketService } from '../../core/realtime/index.ts';
import { initializeRealtime } from '../../core/startup/index.ts';
import { preloadManager, preloadServerPage } from '../routes/preload.ts';
import { blockOf, fetchAuthStatus, type AuthStatus, type BlockReason } from './authStatus.ts';
import { routeForPushClick } from './notificationRoutes.ts';

const log = logger('App');

const ignore = (run: () => unknown) => {
  try {
    void Promise.resolve(run()).catch(() => {});
  } catch {
    // Background step: its failure is not the user's concern.
  }
};

export const SOCKET_KICK_MS = 1000;
export const SOCKET_SECOND_KICK_MS = 2000;
export const HIDDEN_CATCH_UP_MS = 2000;
export const SOCKET_HEALTH_MS = 300_000;
export const EMAIL_WATCH_MS = 30_000;
export const BOOTSTRAP_REARM_MS = 1000;
export const BOOTSTRAP_GIVE_UP_MS = 15_000;
export const SERVERS_FETCH_KEY = 'servers-fetch-attempted';
export const SERVERS_FETCH_RETRY_MS = 30_000;

/** Applies a status answer to the session store. */
export function applyAuthStatus(status: AuthStatus, withTour: boolean): void {
  authState.emailVerified = status.emailVerified !== false;
  if (withTour) authState.featureTourPending = status.featureTourPending === true;
  authState.needsBirthYear = status.needsBirthYear === true;
}

interface LifecycleInput {
  signedIn: boolean;
  userId: string | null;
  blocked: boolean;
  queryClient: QueryClient;
  pathname: string;
  setIsOnline: (online: boolean) => void;
  setBlock: (block: { reason: BlockReason; underage: boolean }) => void;
  navigate: (path: string) => void;
}

export function useSignedInLifecycle(input: LifecycleInput): void {
  const { signedIn, userId, blocked, queryClient, pathname, setIsOnline, setBlock, navigate } = input;
  const navigateRef = useRef(navigate);
  useEffect(() => {
    navigateRef.current = navigate;
  });
  const once = useRef({ socketKick: false, callRestore: false, bootstrapArmed: true });

  // The user's own presence until the back end reports it.
  useEffect(() => {
    if (signedIn) seedOwnPresence(userId);
  }, [signedIn, userId]);

  // Socket kick, once per page at the first sign-in.
  useEffect(() => {
    if (!signedIn || once.current.socketKick) return;
    let second: ReturnType<typeof setTimeout> | undefined;
    const first = setTimeout(() => {
      once.current.socketKick = true;
      socketService.refresh();
      second = setTimeout(() => {
        if (!socketService.connected) socketService.refresh();
      }, SOCKET_SECOND_KICK_MS);
    }, SOCKET_KICK_MS);
    return () => {
      clearTimeout(first);
      if (second) clearTimeout(second);
    };
  }, [signedIn]);

  // Call restore at the first "authenticated" of the socket.
  useEffect(() => {
    if (!signedIn) return;
    return socketService.on('authenticated', () => {
      if (once.current.callRestore) return;
      once.current.callRestore = true;
      ignore(restoreCallSession);
    });
  }, [signedIn]);

  // Connectivity and visibility.
  useEffect(() => {
    if (!signedIn) return;
    let hiddenAt: number | null = null;
    const onOnline = () => {
      setIsOnline(true);
      socketService.refresh();
      ignore(restoreCallSession);
    };
    const onOffline = () => setIsOnline(false);
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') {
        hiddenAt = Date.now();
        return;
      }
      socketService.refresh();
      if (hiddenAt !== null && Date.now() - hiddenAt > HIDDEN_CATCH_UP_MS) {
        const ids = new Set(viewingChannels().map((channel) => channel.id));
        if (messageState.activeChannelId) ids.add(messageState.activeChannelId);
        for (const id of ids) ignore(() => fetchNewerOnReconnect(id));
      }
      hiddenAt = null;
    };
    const onUnload = () => ignore(flushPendingAcks);
    const health = setInterval(() => {
      if (navigator.onLine) socketService.refresh();
    }, SOCKET_HEALTH_MS);
    window.addEventListener('online', onOnline);
    window.addEventListener('offline', onOffline);
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('beforeunload', onUnload);
    return () => {
      clearInterval(health);
      window.removeEventListener('online', onOnline);
      window.removeEventListener('offline', onOffline);
      document.removeEventListener('visibilitychange', onVisibility);
      window.removeEventListener('beforeunload', onUnload);
    };
  }, [signedIn, setIsOnline]);

  // Status check at sign-in.
  useEffect(() => {
    if (!signedIn || blocked) return;
    let alive = true;
    fetchAuthStatus()
      .then((status) => {
        if (alive && authState.isAuthenticated) applyAuthStatus(status, false);
      })
      .catch((error: unknown) => {
        const block = blockOf(error);
        if (block) {
          if (alive) setBlock(block);
        } else log.error('Auth status check error:', error);
      });
    return () => {
      alive = false;
    };
  }, [signedIn, blocked, userId, setBlock]);

  // E-mail verification watch.
  useEffect(() => {
    if (!signedIn) return;
    const check = () => {
      if (authState.emailVerified !== false) return;
      apiFetch<AuthStatus>(API_ENDPOINTS.AUTH_STATUS)
        .then((status) => {
          if (status?.emailVerified === true && authState.isAuthenticated) authState.emailVerified = true;
        })
        .catch(() => {});
    };
    const timer = setInterval(() => {
      if (document.visibilityState === 'visible') check();
    }, EMAIL_WATCH_MS);
    window.addEventListener('focus', check);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', check);
    };
  }, [signedIn]);

  // Server-list bootstrap: when the list first fills, warm the icons and load the blocked users.
  useEffect(() => {
    const flags = once.current;
    if (!signedIn || blocked || !flags.bootstrapArmed) return;
    flags.bootstrapArmed = false;
    ignore(initializeWithPersistedData);
    let count = serverStoreState.servers.length;
    let rearm: ReturnType<typeof setTimeout> | undefined;
    let stop = () => {};
    const finish = () => {
      stop();
      clearTimeout(giveUp);
      rearm = setTimeout(() => (flags.bootstrapArmed = true), BOOTSTRAP_REARM_MS);
    };
    stop = subscribe(serverStoreState, () => {
      const now = serverStoreState.servers.length;
      const filled = count === 0 && now > 0;
      count = now;
      if (!filled) return;
      ignore(() => preloadManager.preloadUserAssets([], serverStoreState.servers));
      ignore(getBlockedUsers);
      finish();
    });
    const giveUp = setTimeout(finish, BOOTSTRAP_GIVE_UP_MS);
    return () => {
      stop();
      clearTimeout(giveUp);
      // A finished bootstrap re-arms on its own. Signed out first: the bootstrap stays disarmed. Still signed in (the
      // root only remounted): it may run again.
      if (authState.isAuthenticated && !rearm) flags.bootstrapArmed = true;
    };
  }, [signedIn, blocked]);

  // Services that start at each sign-in and stop at sign-out.
  useEffect(() => {
    if (!signedIn || !userId) return;
    ignore(preloadServerPage);
    ignore(() => initializeRealtime(queryClient));
    ignore(() => fetchSaved(true));
    ignore(restoreActivePack);
    ignore(startActivityDetection);
    ignore(startGameIntegrations);
    ignore(startChatOverlay);
    ignore(() => startIdleDetection(userId));
    return () => {
      ignore(stopActivityDetection);
      ignore(stopChatOverlay);
      ignore(stopIdleDetection);
    };
  }, [signedIn, userId, queryClient]);

  // Web push (web build only), once per sign-in.
  useEffect(() => {
    if (!signedIn || !IS_WEB || !isWebPushSupported()) return;
    ignore(subscribeToPush);
    return onNotificationClick((data) => {
      const route = routeForPushClick(data);
      if (route) navigateRef.current(route);
    });
  }, [signedIn]);

  // A deep path without servers asks for the full load, at most every 30 s per tab.
  useEffect(() => {
    if (!signedIn || serverStoreState.servers.length > 0) return;
    if (!['/servers/', '/server/', '/dm/'].some((part) => pathname.includes(part))) return;
    try {
      const last = Number(sessionStorage.getItem(SERVERS_FETCH_KEY));
      if (last && Date.now() - last <= SERVERS_FETCH_RETRY_MS) return;
      sessionStorage.setItem(SERVERS_FETCH_KEY, String(Date.now()));
    } catch {
      return;
    }
    try {
      loadAllUserData();
    } catch {
      try {
        sessionStorage.removeItem(SERVERS_FETCH_KEY);
      } catch {
        // Next path change tries again.
      }
    }
  }, [signedIn, pathname]);
}
