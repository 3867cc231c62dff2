// Whether to show the "notifications are blocked" banner: only while the
// permission is denied and the user has not dismissed it; a grant forgets the
// dismissal, so a later denial shows the banner again.
import { useCallback, useEffect, useState } from 'react';
import { getPermissionStatus, type PermissionStatus } from '../../notifications/index.ts';

export const BANNER_DISMISSED_KEY = 'notification-banner-dismissed';
const POLL_MS = 60_000;

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function useNotificationBanner(): { permission: PermissionStatus; showBanner: boolean; dismissBanner: () => void } {
  const [permission, setPermission] = useState<PermissionStatus>('default');
  const [showBanner, setShowBanner] = useState(false);

  useEffect(() => {
    let alive = true;
    const check = async () => {
      try {
        const state = await getPermissionStatus();
        if (!alive) return;
        setPermission(state);
        if (state === 'granted') {
          localStorage.removeItem(BANNER_DISMISSED_KEY);
          setShowBanner(false);
        } else {
          setShowBanner(state === 'denied' && read(BANNER_DISMISSED_KEY) !== 'true');
        }
      } catch {
        // The banner keeps its state.
      }
    };
    void check();
    const timer = setInterval(() => void check(), POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);

  const dismissBanner = useCallback(() => {
    try {
      localStorage.setItem(BANNER_DISMISSED_KEY, 'true');
    } catch {
      // Hidden for this page only.
    }
    setShowBanner(false);
  }, []);

  return { permission, showBanner, dismissBanner };
}
