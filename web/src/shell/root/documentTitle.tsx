// The window title with the unread count while signed in, and the inbox
// count's upkeep.
import { useEffect } from 'react';
import { useLocation } from 'react-router';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { inboxState, refreshInboxCount, scheduleInboxCountRefresh } from '../../core/inbox/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';

const sum = (counts: Readonly<Record<string, number>>) =>
  Object.values(counts).reduce((total, count) => total + (Number.isFinite(count) ? count : 0), 0);

/** "(n) Velmor" with the channel and conversation unread total ("99+" above 99), else "Velmor". */
export function unreadTitle(unreadCounts: Readonly<Record<string, number>>, dmUnreadCounts: Readonly<Record<string, number>>): string {
  const total = sum(unreadCounts) + sum(dmUnreadCounts);
  if (total <= 0) return 'Velmor';
  return `(${total > 99 ? '99+' : total}) Velmor`;
}

export function DocumentTitle() {
  const { isAuthenticated } = useSnapshot(authState);
  const { unreadCounts, dmUnreadCounts } = useSnapshot(serverStoreState);
  useEffect(() => {
    // Signed out, the last title stays.
    if (isAuthenticated) document.title = unreadTitle(unreadCounts, dmUnreadCounts);
  }, [isAuthenticated, unreadCounts, dmUnreadCounts]);
  return null;
}

const FOCUS_REFRESH_MS = 300;
const ROUTE_REFRESH_MS = 2500;

export function InboxCountRefresher() {
  const { isAuthenticated } = useSnapshot(authState);
  const location = useLocation();

  useEffect(() => {
    if (!isAuthenticated) return;
    void refreshInboxCount().catch(() => {});
    const onFocus = () => scheduleInboxCountRefresh(FOCUS_REFRESH_MS);
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [isAuthenticated]);

  useEffect(() => {
    if (isAuthenticated && inboxState.unreadCount > 0) scheduleInboxCountRefresh(ROUTE_REFRESH_MS);
  }, [isAuthenticated, location.pathname]);

  return null;
}
